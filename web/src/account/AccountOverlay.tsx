import { useCallback, useState } from 'react';
import type { ComponentType } from 'react';
import type { ConvertRecord, OrderRecord } from '../api';
import { OrdersIcon, OverlayCard, RecordsIcon, UserIcon, useOverlay } from '../frame';
import { useSession } from '../session';
import { accountApi } from './accountApi';
import { OrdersTab } from './OrdersTab';
import { ProfileTab } from './ProfileTab';
import { RecordsTab } from './RecordsTab';
import { useAccountProfile } from './useAccountProfile';
import { useAccountList } from './useAccountList';
import { useRecordDownload } from './useRecordDownload';
import './AccountOverlay.css';

export type AccountTab = 'account' | 'orders' | 'records';

const TABS: { tab: AccountTab; label: string; Icon: ComponentType<{ size?: number }> }[] = [
  { tab: 'account', label: '账号信息', Icon: UserIcon },
  { tab: 'orders', label: '订单记录', Icon: OrdersIcon },
  { tab: 'records', label: '导出记录', Icon: RecordsIcon },
];

/** The signed-in user's profile, orders and past exports. */
export function AccountOverlay() {
  const { close, open } = useOverlay();
  const { token, clearAuth } = useSession();
  const [tab, setTab] = useState<AccountTab>('account');
  const account = useAccountProfile();
  const downloads = useRecordDownload();

  const auth = { token, onUnauthorized: clearAuth };
  const fetchOrders = token ? () => accountApi.fetchOrderList(auth, 1) : null;
  const fetchRecords = token ? () => accountApi.fetchConvertRecords(auth, 1).then((data) => data?.list ?? null) : null;
  const orders = useAccountList<OrderRecord>(fetchOrders);
  const records = useAccountList<ConvertRecord>(fetchRecords);

  const choose = useCallback(
    (next: AccountTab) => {
      setTab(next);
      if (next === 'orders') orders.load();
      if (next === 'records') records.load();
    },
    [orders, records],
  );

  const signOut = () => {
    void clearAuth().then(close, () => {});
  };

  return (
    <OverlayCard onClose={close} className="overlay-card--account">
      <div className="account">
        <nav className="account__tabs">
          {TABS.map(({ tab: name, label, Icon }) => (
            <button
              key={name}
              type="button"
              className={name === tab ? 'account__tab account__tab--active' : 'account__tab'}
              aria-pressed={name === tab}
              onClick={() => choose(name)}
            >
              <Icon size={15} />
              {label}
            </button>
          ))}
        </nav>
        <section className="account__body">
          {tab === 'account' && <ProfileTab account={account} onUpgrade={() => open('purchase')} onSignOut={signOut} />}
          {tab === 'orders' && <OrdersTab orders={orders} />}
          {tab === 'records' && <RecordsTab records={records} downloads={downloads} />}
        </section>
      </div>
    </OverlayCard>
  );
}
