// The usage log.

/** The body of POST log (no bearer); keys in this order. */
export interface TrackingEvent {
  event: string;
  /** Always 5: the desktop client. */
  platform: number;
  /** The signed-in user's id once this page has loaded the profile, else 0. */
  user_id: number;
  session_id: string;
  properties: {
    device_id: string;
    os: string;
    app_version: string;
    [key: string]: unknown;
  };
}
