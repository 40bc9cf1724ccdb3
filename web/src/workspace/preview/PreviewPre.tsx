import type { ComponentPropsWithoutRef } from 'react';
import type { ExtraProps } from 'react-markdown';

/** The renderer's `pre`: only its content, so the code blocks draw their own frame. */
export function PreviewPre({ children }: ComponentPropsWithoutRef<'pre'> & ExtraProps) {
  return <>{children}</>;
}
