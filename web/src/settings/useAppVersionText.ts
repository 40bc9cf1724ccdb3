import { useEffect, useState } from 'react';
import { invoke } from '../platform';

/** The program's version, asked once; "" until it answers and after a failure. */
export function useAppVersionText(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let live = true;
    invoke('get_app_version').then(
      (v) => {
        if (live && typeof v === 'string') setVersion(v);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}
