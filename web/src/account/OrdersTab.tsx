import type { OrderRecord } from '../api';
import { formatMoney } from './recordFormat';
import type { AccountList } from './useAccountList';

/** The user's orders as a table. */
export function OrdersTab({ orders }: { orders: AccountList<OrderRecord> }) {
  if (orders.loading) return <div className="account-empty">加载中…</div>;
  // Not loading and nothing came: signed out before the list could be asked for.
  const items = orders.items ?? [];
  if (items.length === 0) return <div className="account-empty">暂无订单记录</div>;
  return (
    <div className="account-orders">
      <div className="account-orders__row account-orders__row--head">
        <span>订单号</span>
        <span>商品</span>
        <span>金额</span>
        <span>时间</span>
        <span>状态</span>
      </div>
      {items.map((order) => (
        <div className="account-orders__row" key={order.id}>
          <span className="account-orders__number" title={order.order_number}>
            {order.order_number}
          </span>
          <span>{order.description || order.type_text || '订单'}</span>
          <span>{formatMoney(order.money)}</span>
          <span>{order.order_time}</span>
          <span>
            <span className="account-orders__status">{order.status_text || '已支付'}</span>
          </span>
        </div>
      ))}
    </div>
  );
}
