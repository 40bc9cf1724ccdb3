import { UserIcon } from '../frame';

export interface AccountButtonProps {
  signedIn: boolean;
  accountName: string;
  avatar: string | undefined;
  onClick: () => void;
}

/** The header's account control: a chip with avatar and name when signed in, a plain icon otherwise. */
export function AccountButton({ signedIn, accountName, avatar, onClick }: AccountButtonProps) {
  if (!signedIn) {
    return (
      <button type="button" className="win-header__btn" title="账户" aria-label="账户" onClick={onClick}>
        <UserIcon size={16} />
      </button>
    );
  }
  const initial = Array.from(accountName)[0];
  return (
    <button type="button" className="account-chip" title={accountName || '账户'} aria-label="账户" onClick={onClick}>
      <span className="account-chip__avatar">
        {avatar ? <img src={avatar} alt="" /> : initial !== undefined ? initial : <UserIcon size={15} />}
      </span>
      {accountName !== '' && <span className="account-chip__name">{accountName}</span>}
    </button>
  );
}
