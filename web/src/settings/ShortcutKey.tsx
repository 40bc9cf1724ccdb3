import type { KeyboardEvent } from 'react';
import { acceleratorFromEvent, formatAccelerator } from './hotkeys';

interface Props {
  label: string;
  accelerator: string;
  recording: boolean;
  error: boolean;
  disabled: boolean;
  onStart(): void;
  onStop(): void;
  /** A new accelerator, or "" to clear the hotkey. */
  onRecord(accelerator: string): void;
}

/** The key button of a hotkey row, and its recorder while it has the focus. */
export function ShortcutKey({ label, accelerator, recording, error, disabled, onStart, onStop, onRecord }: Props) {
  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!recording) return;
    // Consumed: neither the card's Escape nor focus movement sees it.
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') return onStop();
    if (e.key === 'Backspace' || e.key === 'Delete') {
      onStop();
      return onRecord('');
    }
    const next = acceleratorFromEvent(e.nativeEvent);
    if (next === null) return; // A modifier alone or an unaccepted key: keep listening.
    onStop();
    onRecord(next);
  };
  let className = 'settings-shortcut__key';
  if (recording) className += ' settings-shortcut__key--recording';
  if (error) className += ' settings-shortcut__key--error';
  return (
    <button
      type="button"
      className={className}
      aria-label={`${label} 热键`}
      disabled={disabled}
      onClick={(e) => {
        // Some engines leave a clicked button unfocused; the recorder needs the focus.
        e.currentTarget.focus();
        onStart();
      }}
      onBlur={() => recording && onStop()}
      onKeyDown={onKeyDown}
    >
      {recording ? '按下组合键…' : accelerator ? formatAccelerator(accelerator) : '未设置'}
    </button>
  );
}
