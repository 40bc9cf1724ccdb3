// Build settings, fixed when the page is built (see web/vite.config.ts).
declare const __NORVU_SITE_ORIGIN__: string;
declare const __NORVU_FILE_HOSTS__: string[];

/** The product web site's https origin (no trailing slash): the API and the embedded pages. */
export const SITE_ORIGIN: string = __NORVU_SITE_ORIGIN__;
/** The hosts that serve produced documents. */
export const FILE_HOSTS: readonly string[] = __NORVU_FILE_HOSTS__;
