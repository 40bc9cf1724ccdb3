interface Props {
  label: string;
  description: string;
  checked: boolean;
  disabled: boolean;
  onChange(checked: boolean): void;
}

/** One switch row: the whole row is its label, so a click anywhere flips it. */
export function SettingsRow({ label, description, checked, disabled, onChange }: Props) {
  return (
    <label className={disabled ? 'settings-row settings-row--disabled' : 'settings-row'}>
      <span className="settings-row__text">
        <span className="settings-row__title">{label}</span>
        <span className="settings-row__desc">{description}</span>
      </span>
      <input
        type="checkbox"
        className="settings-switch__input"
        aria-label={label}
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span className={checked ? 'settings-switch settings-switch--on' : 'settings-switch'} aria-hidden="true">
        <span className="settings-switch__knob" />
      </span>
    </label>
  );
}
