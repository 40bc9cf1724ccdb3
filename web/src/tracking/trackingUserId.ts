// The user id that usage events carry: the session sets it from the loaded
// profile and back to 0 on sign-out.
let userId = 0;

export function getTrackingUserId(): number {
  return userId;
}

/** Takes a finite number greater than 0, or 0; anything else leaves the id as it is. */
export function setTrackingUserId(id: number): void {
  if (id === 0 || (Number.isFinite(id) && id > 0)) userId = id;
}
