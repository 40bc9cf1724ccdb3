// Public surface of this feature; other features import only from here.
export { FloatNotify } from './FloatNotify';
