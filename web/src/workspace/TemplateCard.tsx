import type { KeyboardEvent, MouseEvent } from 'react';
import { DefaultTemplateIcon, EditIcon, TrashIcon } from '../frame';

export interface TemplateCardProps {
  type: 'default' | 'official' | 'user';
  name: string;
  selected: boolean;
  manage?: boolean;
  onClick: () => void;
  onEdit?: () => void;
  onDelete?: () => void;
}

/** One card of the template sheet; in manage mode it offers edit and delete instead of choosing. */
export function TemplateCard({ type, name, selected, manage = false, onClick, onEdit, onDelete }: TemplateCardProps) {
  const choose = () => {
    if (!manage) onClick();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose();
    }
  };
  const act = (handler?: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    handler?.();
  };
  const classes = ['template-card', selected && 'template-card--selected', manage && 'template-card--manage']
    .filter(Boolean)
    .join(' ');
  return (
    <div className={classes} role="button" tabIndex={0} aria-pressed={selected} onClick={choose} onKeyDown={onKeyDown}>
      <div className={`template-card__tile template-card__tile--${type}`}>
        {type === 'default' ? <DefaultTemplateIcon size={20} /> : name.charAt(0).toUpperCase()}
      </div>
      <div className="template-card__name" title={name}>
        {name}
      </div>
      {manage && (
        <div className="template-card__manage">
          <button type="button" className="template-card__action" title="编辑模板" aria-label={`编辑${name}`} onClick={act(onEdit)}>
            <EditIcon size={14} />
          </button>
          <button
            type="button"
            className="template-card__action template-card__action--danger"
            title="删除模板"
            aria-label={`删除${name}`}
            onClick={act(onDelete)}
          >
            <TrashIcon size={14} />
          </button>
        </div>
      )}
    </div>
  );
}
