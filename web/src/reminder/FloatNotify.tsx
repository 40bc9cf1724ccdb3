import { useSession } from '../session';
import './FloatNotify.css';

/** The reminder window's card (a placeholder until detections reach it). */
export function FloatNotify() {
  useSession();
  return (
    <div className="float-notify">
      <span className="float-notify__dot" aria-hidden="true" />
      <span className="float-notify__title">检测到 AI 回答</span>
    </div>
  );
}
