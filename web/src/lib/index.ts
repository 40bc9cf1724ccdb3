// Small helpers and stores shared by several features.
export { SITE_ORIGIN, FILE_HOSTS } from './buildSettings';
export { displayWidth, shortenFileName, shortenDirectory } from './textWidth';
export { isMacPlatform } from './isMacPlatform';
