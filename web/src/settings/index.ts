// Public surface of this feature; other features import only from here.
import { useState } from 'react';

export function useSettings() {
  const [downloadDir, setDir] = useState<string | null>(null);
  return {
    settings: { downloadDir },
    defaultDownloadDir: null as string | null,
    loading: false,
    setDownloadDir: async (dir: string | null) => setDir(dir),
  };
}
