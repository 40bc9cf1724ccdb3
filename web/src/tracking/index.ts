// Public surface of this feature; other features import only from here.
export function trackEvent(event: string, properties: Record<string, unknown> = {}): void {
  void event;
  void properties;
}
