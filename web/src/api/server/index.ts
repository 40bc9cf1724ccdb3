// The product server's interface: its paths and, per area, the request and
// answer types (one file per area, each owned by the feature that uses it).
export { paths } from './paths';
export type * from './account';
