import { useEffect, useState } from 'react';
import { invoke } from '../platform';

/** The program's version as the native side reports it; null until known or when the call fails. */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    invoke('get_app_version').then(
      (v) => {
        if (live && typeof v === 'string' && v !== '') setVersion(v);
      },
      // No version is better than an error in the corner.
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}
