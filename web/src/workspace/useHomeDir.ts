import { useEffect, useState } from 'react';
import { homeDir } from '../platform';

/** The user's home folder, for the "~" of folder labels; null until known or when it cannot be found. */
export function useHomeDir(): string | null {
  const [home, setHome] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    homeDir().then(
      (dir) => {
        if (live && typeof dir === 'string' && dir !== '') setHome(dir);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return home;
}
