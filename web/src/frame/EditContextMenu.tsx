import { useCallback, useEffect, useRef, useState } from 'react';
import { useClipboardText } from './useClipboardText';
import './editContextMenu.css';

type Field = HTMLInputElement | HTMLTextAreaElement;

interface MenuState {
  x: number;
  y: number;
  target: Field;
  hasSelection: boolean;
  hasContent: boolean;
}

// The menu's room, so that it is shifted to stay inside the window.
const MENU_WIDTH = 132;
const MENU_HEIGHT = 152;

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'email', 'tel', 'password', 'number', '']);

function editableField(target: EventTarget | null): Field | null {
  if (target instanceof HTMLTextAreaElement) {
    return target.disabled || target.readOnly ? null : target;
  }
  if (target instanceof HTMLInputElement) {
    const type = (target.getAttribute('type') ?? '').toLowerCase();
    if (!TEXT_INPUT_TYPES.has(type)) return null;
    return target.disabled || target.readOnly ? null : target;
  }
  return null;
}

// Some input types (number, email) have no selection API: reading it throws or answers null.
function selectionOf(field: Field): [number | null, number | null] {
  try {
    return [field.selectionStart, field.selectionEnd];
  } catch {
    return [null, null];
  }
}

function runCommand(name: string, value?: string): boolean {
  try {
    return document.execCommand(name, false, value);
  } catch {
    return false;
  }
}

// Sets the value through the element's own setter, so React's change
// tracking sees it as a user's edit.
function setFieldValue(field: Field, value: string) {
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, 'value')?.set;
  if (setter) setter.call(field, value);
  else field.value = value;
}

function insertText(field: Field, text: string) {
  if (runCommand('insertText', text)) return;
  const value = field.value;
  const [rawStart, rawEnd] = selectionOf(field);
  const end = rawEnd ?? value.length;
  const start = Math.min(rawStart ?? value.length, end);
  setFieldValue(field, value.slice(0, start) + text + value.slice(end));
  const caret = start + text.length;
  try {
    field.setSelectionRange(caret, caret);
  } catch {
    // Inputs without a selection API keep the caret where the browser puts it.
  }
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

/**
 * The edit menu (cut, copy, paste, select all) in place of the web view's
 * own menu on editable text fields. Mounted once; watches the whole document.
 */
export function EditContextMenu() {
  const [menu, setMenu] = useState<MenuState | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const readClipboard = useClipboardText();

  useEffect(() => {
    const onContextMenu = (e: MouseEvent) => {
      if (menuRef.current && e.target instanceof Node && menuRef.current.contains(e.target)) {
        e.preventDefault();
        return;
      }
      const field = editableField(e.target);
      if (!field) return;
      e.preventDefault();
      const [start, end] = selectionOf(field);
      setMenu({
        x: Math.min(e.clientX, window.innerWidth - MENU_WIDTH),
        y: Math.min(e.clientY, window.innerHeight - MENU_HEIGHT),
        target: field,
        hasSelection: start !== end,
        hasContent: field.value !== '',
      });
    };
    document.addEventListener('contextmenu', onContextMenu);
    return () => document.removeEventListener('contextmenu', onContextMenu);
  }, []);

  const open = menu !== null;
  useEffect(() => {
    if (!open) return;
    const close = () => setMenu(null);
    const onMouseDown = (e: MouseEvent) => {
      if (menuRef.current && e.target instanceof Node && menuRef.current.contains(e.target)) return;
      close();
    };
    // The key goes on to the overlay under the menu, whose own Escape closes it too.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    document.addEventListener('mousedown', onMouseDown);
    // Capture: scrolling any inner area counts too.
    document.addEventListener('scroll', close, true);
    document.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', close);
    return () => {
      document.removeEventListener('mousedown', onMouseDown);
      document.removeEventListener('scroll', close, true);
      document.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', close);
    };
  }, [open]);

  const choose = useCallback(
    async (action: 'cut' | 'copy' | 'paste' | 'selectAll') => {
      if (!menu) return;
      const field = menu.target;
      field.focus();
      if (action === 'selectAll') field.select();
      else if (action === 'copy' || action === 'cut') runCommand(action);
      else {
        setMenu(null);
        const text = await readClipboard();
        if (text !== '') {
          field.focus();
          insertText(field, text);
        }
        return;
      }
      setMenu(null);
    },
    [menu, readClipboard],
  );

  if (!menu) return null;
  const item = (label: string, action: Parameters<typeof choose>[0], enabled: boolean) => (
    <button
      type="button"
      className="edit-ctx__item"
      role="menuitem"
      disabled={!enabled}
      onClick={() => void choose(action)}
    >
      {label}
    </button>
  );
  return (
    <div
      ref={menuRef}
      className="edit-ctx"
      role="menu"
      style={{ left: menu.x, top: menu.y }}
      // Keeps the field's focus and selection, and the menu open.
      onMouseDown={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      {item('剪切', 'cut', menu.hasSelection)}
      {item('复制', 'copy', menu.hasSelection)}
      {item('粘贴', 'paste', true)}
      <div className="edit-ctx__sep" role="separator" />
      {item('全选', 'selectAll', menu.hasContent)}
    </div>
  );
}
