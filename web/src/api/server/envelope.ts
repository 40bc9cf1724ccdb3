/** What every answer of the product API carries (read each field defensively: servers misbehave). */
export interface ApiEnvelope<T = unknown> {
  success: boolean;
  /** 4003: the user's conversion quota is used up. */
  code: number;
  /** A text for the user when `success` is false. */
  message: string;
  data: T;
}
