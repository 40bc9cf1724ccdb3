// Public surface of this feature; other features import only from here.
export interface SessionValue {
  token: string;
  isLoggedIn: boolean;
  isChecking: boolean;
  userInfo: unknown;
  clearAuth: () => void;
  handleLoginSuccess: (...args: unknown[]) => void;
  updateAuthUser: (...args: unknown[]) => void;
}

const signedOut: SessionValue = {
  token: '',
  isLoggedIn: false,
  isChecking: false,
  userInfo: null,
  clearAuth: () => {},
  handleLoginSuccess: () => {},
  updateAuthUser: () => {},
};

export function useSession(): SessionValue {
  return signedOut;
}
