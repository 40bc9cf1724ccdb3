// Public surface of this feature; other features import only from here.
export { trackEvent } from './trackEvent';
export { trackInstallAndActive } from './trackInstallAndActive';
export { getTrackingUserId, setTrackingUserId } from './trackingUserId';
export type { TrackingEvent } from '../api';
