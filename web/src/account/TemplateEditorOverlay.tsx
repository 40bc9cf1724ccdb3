import { useCallback, useRef } from 'react';
import { CloseIcon, OverlayCard, useOverlay } from '../frame';
import { notifyTemplatesUpdated } from '../conversion';
import type { EmbeddedPageMessage } from './embeddedMessage';
import { templateEditorPageUrl, templateIdOf } from './embeddedPages';
import { EmbeddedPageBox } from './EmbeddedPageBox';
import { useEmbeddedMessages } from './useEmbeddedMessages';
import { useSessionGate } from './useSessionGate';
import './embeddedPages.css';

/** The product site's template editor: a new template, or the one whose id came with the open data. */
export function TemplateEditorOverlay() {
  const { close, openData } = useOverlay();
  const templateId = templateIdOf(openData);
  const buildUrl = useCallback((loginToken: string) => templateEditorPageUrl(loginToken, templateId), [templateId]);
  const gate = useSessionGate(buildUrl, templateId);
  const frame = useRef<HTMLIFrameElement>(null);
  const editing = templateId !== null;

  const onMessage = useCallback(
    (message: EmbeddedPageMessage) => {
      if (message.type === 'template_saved' || message.type === 'template_saved_and_use') {
        notifyTemplatesUpdated();
        close();
      }
    },
    [close],
  );
  useEmbeddedMessages(frame, onMessage);

  const title = editing ? '编辑模板' : '新建模板';
  return (
    <OverlayCard onClose={close} hideClose className="overlay-card--template-editor">
      <div className="template-editor__header">
        <span className="template-editor__title">{title}</span>
        <button type="button" className="template-editor__close" aria-label="关闭" onClick={close}>
          <CloseIcon size={15} />
        </button>
      </div>
      <div className="template-editor__body">
        {gate.checking ? (
          <div className="overlay-loading">正在检查登录状态...</div>
        ) : (
          <EmbeddedPageBox
            frame={frame}
            url={gate.url}
            title={title}
            loadingText={editing ? '模板加载中...' : '新建模板加载中...'}
            failureText={gate.failed ? '登录状态已失效，请重新登录后再试。' : null}
          />
        )}
      </div>
    </OverlayCard>
  );
}
