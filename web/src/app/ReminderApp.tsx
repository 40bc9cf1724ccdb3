import { useFirstPaintMark } from '../frame';
import { FloatNotify } from '../reminder';

/** The reminder window's whole page: its card, without the main panel's code. */
export function App() {
  useFirstPaintMark();
  return <FloatNotify />;
}
