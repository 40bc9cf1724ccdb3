import { Suspense, type Ref } from 'react';
import { CheckIcon, EditIcon, LinkIcon, TrashIcon } from '../frame';
import { ANSWER_MODE_LABELS } from '../clipboard';
import type { AnswerMode } from '../clipboard';
import { MarkdownPreview } from './lazyPreview';
import type { LinkParseState } from '../clipboard';
import { PanelGuide } from './PanelGuide';

export interface PreviewColumnProps {
  link: string;
  isLink: boolean;
  parse: LinkParseState;
  parseRequested: boolean;
  editing: boolean;
  manualText: string;
  answer: string;
  canClear: boolean;
  modes: AnswerMode[];
  mode: AnswerMode;
  platformNames: string[];
  contentRef: Ref<HTMLDivElement>;
  onParse: () => void;
  onEdit: () => void;
  onDoneEditing: () => void;
  onClear: () => void;
  onMode: (mode: AnswerMode) => void;
  onManualText: (text: string) => void;
}

function previewLabel(isLink: boolean, parse: LinkParseState, editing: boolean): string {
  // The platform as the server sent it, not its display name.
  if (isLink && parse.status === 'success' && parse.platform !== '') return `内容预览 · 来自 ${parse.platform}`;
  if (editing) return '内容预览 · 手动编辑';
  return '内容预览';
}

/** The left column: label and tools, the answer modes of a parsed link, then what there is to see. */
export function PreviewColumn(props: PreviewColumnProps) {
  const { isLink, parse, parseRequested, editing, answer, modes, mode } = props;
  const showModes = isLink && parse.status === 'success' && modes.length > 1;

  let content;
  if (isLink && !parseRequested) {
    content = (
      <div className="link-card">
        <div className="link-card__title">检测到分享链接，请点击解析后预览内容</div>
        <div className="link-card__url">{props.link}</div>
        <button type="button" className="link-card__parse" onClick={props.onParse}>
          解析链接
        </button>
      </div>
    );
  } else if (isLink && parse.status === 'loading') {
    content = <div className="convert-preview__hint">正在解析链接内容…</div>;
  } else if (isLink && parse.status === 'error') {
    content = <div className="convert-preview__error">{parse.error || '链接解析失败'}</div>;
  } else if (editing) {
    content = (
      <textarea
        className="manual-editor"
        aria-label="手动粘贴内容"
        placeholder="在这里粘贴任意文本，可直接选择右侧格式转换"
        value={props.manualText}
        onChange={(e) => props.onManualText(e.target.value)}
        autoFocus
      />
    );
  } else if (answer !== '') {
    // While the renderer's code loads the area stays empty, as a preview's first frame would be.
    content = (
      <Suspense fallback={null}>
        <MarkdownPreview content={answer} />
      </Suspense>
    );
  } else {
    content = <PanelGuide platformNames={props.platformNames} onManual={props.onEdit} />;
  }

  return (
    <section className="convert-preview">
      <div className="convert-preview__label-row">
        <span className="convert-preview__label">
          {isLink && <LinkIcon size={13} />}
          {previewLabel(isLink, parse, editing)}
        </span>
        <span className="convert-preview__tools">
          {editing ? (
            <button type="button" className="tool-btn tool-btn--brand" onClick={props.onDoneEditing}>
              <CheckIcon size={12} />
              完成编辑
            </button>
          ) : (
            answer !== '' && (
              <button type="button" className="tool-btn tool-btn--brand" onClick={props.onEdit}>
                <EditIcon size={12} />
                编辑内容
              </button>
            )
          )}
          {props.canClear && (
            <button type="button" className="tool-btn tool-btn--danger" onClick={props.onClear}>
              <TrashIcon size={12} />
              清空
            </button>
          )}
        </span>
      </div>
      {showModes && (
        <div className="convert-modes" role="group" aria-label="回答模式">
          {modes.map((m) => (
            <button
              key={m}
              type="button"
              className={`convert-modes__btn${m === mode ? ' convert-modes__btn--active' : ''}`}
              aria-pressed={m === mode}
              onClick={() => props.onMode(m)}
            >
              {ANSWER_MODE_LABELS[m]}
            </button>
          ))}
        </div>
      )}
      <div className={`convert-preview__content${editing ? ' convert-preview__content--editing' : ''}`} ref={props.contentRef}>
        {content}
      </div>
    </section>
  );
}
