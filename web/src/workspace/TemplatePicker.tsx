import { useState } from 'react';
import type { OfficialTemplate, UserTemplate } from '../api';
import { CloseIcon, PlusIcon } from '../frame';
import { TemplateCard } from './TemplateCard';
import type { TemplateSelection } from '../conversion';
import './TemplatePicker.css';

export interface TemplatePickerProps {
  officialTemplates: OfficialTemplate[];
  userTemplates: UserTemplate[];
  selection: TemplateSelection;
  onSelect: (selection: TemplateSelection) => void;
  onNew: () => void;
  onEdit: (id: UserTemplate['id']) => void;
  onDelete: (id: UserTemplate['id']) => Promise<boolean>;
  onClose: () => void;
}

/** The template sheet over the main panel: default, official and own templates; managing own ones. */
export function TemplatePicker({
  officialTemplates,
  userTemplates,
  selection,
  onSelect,
  onNew,
  onEdit,
  onDelete,
  onClose,
}: TemplatePickerProps) {
  const [manageMode, setManageMode] = useState(false);
  const [pendingDelete, setPendingDelete] = useState<UserTemplate | null>(null);
  const [deleting, setDeleting] = useState(false);

  const confirmDelete = async () => {
    if (!pendingDelete) return;
    setDeleting(true);
    try {
      await onDelete(pendingDelete.id);
    } catch {
      // The outcome is not shown: a failed deletion leaves the card in place.
    } finally {
      setDeleting(false);
      setPendingDelete(null);
    }
  };

  const isSelected = (type: 'official' | 'user', id: UserTemplate['id']) =>
    selection.type === type && selection.id === id;

  return (
    <div className="template-sheet">
      <div className="template-sheet__card" role="dialog" aria-modal="true" aria-label="选择模板">
        <div className="template-sheet__header">
          <span className="template-sheet__title">选择模板</span>
          <button type="button" className="template-sheet__close" aria-label="关闭" onClick={onClose}>
            <CloseIcon size={15} />
          </button>
        </div>
        <div className="template-sheet__body">
          <div className="template-sheet__grid">
            <TemplateCard
              type="default"
              name="默认模板"
              selected={selection.type === 'default'}
              onClick={() => onSelect({ type: 'default' })}
            />
          </div>
          {officialTemplates.length > 0 && (
            <>
              <div className="template-sheet__section">
                <span className="template-sheet__dot template-sheet__dot--official" />
                官方模板
              </div>
              <div className="template-sheet__grid">
                {officialTemplates.map((t) => (
                  <TemplateCard
                    key={String(t.id)}
                    type="official"
                    name={t.name}
                    selected={isSelected('official', t.id)}
                    onClick={() => onSelect({ type: 'official', id: t.id })}
                  />
                ))}
              </div>
            </>
          )}
          {userTemplates.length > 0 && (
            <>
              <div className="template-sheet__section">
                <span className="template-sheet__dot template-sheet__dot--user" />
                我的模板
                {manageMode && <span className="template-sheet__hint">管理模式：可编辑/删除</span>}
              </div>
              <div className="template-sheet__grid">
                {userTemplates.map((t) => (
                  <TemplateCard
                    key={String(t.id)}
                    type="user"
                    name={t.title}
                    selected={isSelected('user', t.id)}
                    manage={manageMode}
                    onClick={() => onSelect({ type: 'user', id: t.id })}
                    onEdit={() => onEdit(t.id)}
                    onDelete={() => setPendingDelete(t)}
                  />
                ))}
              </div>
            </>
          )}
        </div>
        <div className="template-sheet__footer">
          <button type="button" className="template-sheet__new" onClick={onNew}>
            <PlusIcon size={14} />
            新建模板
          </button>
          <button
            type="button"
            className={`template-sheet__manage${manageMode ? ' template-sheet__manage--on' : ''}`}
            disabled={userTemplates.length === 0}
            onClick={() => setManageMode((on) => !on)}
          >
            {manageMode ? '完成管理' : '管理模板'}
          </button>
        </div>
        {pendingDelete && (
          <div className="template-confirm">
            <div className="template-confirm__box" role="alertdialog" aria-label="删除模板">
              <div className="template-confirm__title">删除模板</div>
              <div className="template-confirm__text">
                确定删除「{pendingDelete.title}」吗？删除后不可恢复。
              </div>
              <div className="template-confirm__actions">
                <button type="button" className="template-confirm__button" disabled={deleting} onClick={() => setPendingDelete(null)}>
                  取消
                </button>
                <button
                  type="button"
                  className="template-confirm__button template-confirm__button--danger"
                  disabled={deleting}
                  onClick={() => void confirmDelete()}
                >
                  {deleting ? '删除中…' : '确认删除'}
                </button>
              </div>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
