import { useRef } from 'react';
import { ArrowRightIcon, EditIcon } from '../frame';
import { AVATAR_TYPES } from './profileChecks';
import type { useAccountProfile } from './useAccountProfile';

const STYLED_MEMBER_KINDS = ['free', 'regular', 'yearly', 'lifetime'];

interface Props {
  account: ReturnType<typeof useAccountProfile>;
  onUpgrade: () => void;
  onSignOut: () => void;
}

/** Profile, membership, achievements and sign-out. */
export function ProfileTab({ account, onUpgrade, onSignOut }: Props) {
  const chooser = useRef<HTMLInputElement>(null);
  const { profile, busy, notice, editorOpen } = account;
  if (account.loading) return <div className="account-empty">加载中…</div>;
  if (!profile) return <div className="account-empty">暂无账户信息</div>;

  const shownName = profile.username || profile.phone || '—';
  const initial = [...(profile.username || profile.phone || '用')][0];
  const view = profile.account_view_data ?? null;
  const memberType = view?.memberType ?? 'free';
  const memberClass = STYLED_MEMBER_KINDS.includes(memberType) ? ` member-card--${memberType}` : '';
  const disabled = busy !== null;

  return (
    <div className="account-profile">
      <div className="account-profile__head">
        <button
          type="button"
          className="account-avatar"
          aria-label="修改头像"
          disabled={disabled}
          onClick={() => chooser.current?.click()}
        >
          {profile.avatar ? (
            <img className="account-avatar__img" src={profile.avatar} alt={`${profile.username || '用户'}头像`} />
          ) : (
            <span className="account-avatar__letter">{initial}</span>
          )}
          <span className={busy === 'avatar' ? 'account-avatar__band account-avatar__band--busy' : 'account-avatar__band'}>
            {busy === 'avatar' ? (
              '上传中'
            ) : (
              <>
                <EditIcon size={12} />
                修改
              </>
            )}
          </span>
        </button>
        <input
          ref={chooser}
          type="file"
          hidden
          accept={AVATAR_TYPES.join(',')}
          data-testid="avatar-input"
          onChange={(event) => {
            const file = event.target.files?.[0];
            // Cleared so that choosing the same file again still reports a change.
            event.target.value = '';
            if (file) void account.changeAvatar(file);
          }}
        />
        <div className="account-profile__who">
          {editorOpen ? (
            <form
              className="account-name-form"
              onSubmit={(event) => {
                event.preventDefault();
                void account.submitName();
              }}
            >
              <label className="account-name-form__label" htmlFor="account-new-name">
                用户名
              </label>
              <input
                id="account-new-name"
                className="account-name-form__input"
                aria-label="新用户名"
                maxLength={20}
                autoFocus
                disabled={disabled}
                value={account.typedName}
                onChange={(event) => account.setTypedName(event.target.value)}
              />
              <button type="submit" className="account-btn account-btn--primary" disabled={disabled}>
                {busy === 'username' ? '保存中…' : '保存'}
              </button>
              <button type="button" className="account-btn" disabled={disabled} onClick={account.closeEditor}>
                取消
              </button>
            </form>
          ) : (
            <div className="account-profile__name-row">
              <span className="account-profile__name">{shownName}</span>
              <button
                type="button"
                className="account-icon-btn"
                aria-label="修改用户名"
                disabled={disabled}
                onClick={account.openEditor}
              >
                <EditIcon size={14} />
              </button>
            </div>
          )}
          <div className="account-profile__id">ID: {profile.id ?? '—'}</div>
        </div>
      </div>

      {notice && (
        <div className={`account-notice account-notice--${notice.kind}`} role="status">
          {notice.text}
        </div>
      )}

      <div className={`member-card${memberClass}`}>
        <div className="member-card__label">会员状态</div>
        <div className="member-card__title">{view?.titleText ?? '当前为免费版'}</div>
        {view?.subText && <div className="member-card__sub">{view.subText}</div>}
        {view?.dateText && <div className="member-card__date">{view.dateText}</div>}
        {memberType !== 'lifetime' && (
          <button type="button" className="member-card__upgrade" onClick={onUpgrade}>
            立即升级 <ArrowRightIcon size={14} />
          </button>
        )}
      </div>

      {view && (
        <div className="account-card">
          <div className="account-card__label">我的成就</div>
          <div className="account-achievements">
            <div>
              累计转换 <strong>{view.convertedCount ?? 0}</strong> 篇文档
            </div>
            <div>
              预计节约 <strong className="account-achievements__hours">{view.savedHours ?? 0}</strong> 小时
            </div>
          </div>
        </div>
      )}

      <div className="account-card">
        <div className="account-card__label">注册时间</div>
        <div className="account-card__value">{profile.created_date || '—'}</div>
        <div className="account-card__hint">加入NV畅格的时间</div>
      </div>

      <button type="button" className="account-signout" onClick={onSignOut}>
        退出登录
      </button>
    </div>
  );
}
