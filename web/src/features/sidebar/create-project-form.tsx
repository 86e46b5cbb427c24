// The form a new project starts from: its folder (when chosen), name, key
// and accent preset. The key follows the name until the user types one.
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { ThemeSwatch } from "../../components/theme-swatch";
import { THEME_PRESETS, type ThemePreset } from "../../model/themes";
import type { NewProject } from "./flows";
import {
  deriveProjectKey,
  folderName,
  KEY_HINT,
  KEY_MAX_LENGTH,
  NAME_MAX_LENGTH,
  projectKeyProblem,
  typedProjectKey,
  UNTITLED_PROJECT,
} from "./project-key";

export interface CreateProjectFormProps {
  folder?: string;
  submitLabel: string;
  backLabel?: string;
  /** Resolves once the request is answered, whatever the answer. */
  onSubmit: (form: NewProject) => Promise<unknown>;
  onBack: () => void;
}

export function CreateProjectForm(props: CreateProjectFormProps) {
  const { folder, submitLabel, backLabel = "Back", onSubmit, onBack } = props;
  const id = useId();
  const [name, setName] = useState(() => (folder === undefined ? "" : folderName(folder)));
  const [key, setKey] = useState(() => deriveProjectKey(name));
  const [keyTyped, setKeyTyped] = useState(false);
  const [theme, setTheme] = useState<ThemePreset>(THEME_PRESETS[0].id);
  const [busy, setBusy] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const problem = projectKeyProblem(key);

  useEffect(() => {
    if (folder !== undefined) nameRef.current?.focus({ preventScroll: true });
  }, [folder]);

  const changeName = (next: string) => {
    setName(next);
    if (!keyTyped) setKey(deriveProjectKey(next));
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (problem !== undefined || busy) return;
    setBusy(true);
    const trimmed = name.trim();
    void onSubmit({ name: trimmed === "" ? UNTITLED_PROJECT : trimmed, key, theme }).finally(() => setBusy(false));
  };

  return (
    <form className="quick-create create-project" onSubmit={submit} aria-label="New project">
      {folder !== undefined && (
        <div className="create-project-folder">
          <span className="create-project-path" title={`${folder}/.tarnwick`}>
            {folder}
            <span className="create-project-path-dim">/.tarnwick</span>
          </span>
          <span className="create-project-hint">
            Everything lives here as plain files — readable without Tarnwick, forever.
          </span>
        </div>
      )}
      <div className="create-project-field">
        <label htmlFor={`${id}-name`}>Name</label>
        <input
          ref={nameRef}
          id={`${id}-name`}
          type="text"
          value={name}
          maxLength={NAME_MAX_LENGTH}
          placeholder={UNTITLED_PROJECT}
          onChange={(event) => changeName(event.target.value)}
        />
      </div>
      <div className="create-project-field">
        <label htmlFor={`${id}-key`}>Key</label>
        <input
          id={`${id}-key`}
          type="text"
          className="create-project-key"
          value={key}
          maxLength={KEY_MAX_LENGTH}
          aria-invalid={problem !== undefined}
          aria-describedby={`${id}-key-note`}
          onChange={(event) => {
            setKeyTyped(true);
            setKey(typedProjectKey(event.target.value));
          }}
        />
        <span
          id={`${id}-key-note`}
          className={problem === undefined ? "create-project-hint" : "create-project-problem"}
        >
          {problem ?? KEY_HINT}
        </span>
      </div>
      <ThemePicker value={theme} onChange={setTheme} />
      <div className="create-project-actions">
        <button type="submit" className="primary" disabled={problem !== undefined || busy}>
          {submitLabel}
        </button>
        <button type="button" className="secondary" onClick={onBack}>
          {backLabel}
        </button>
      </div>
    </form>
  );
}

export function ThemePicker({ value, onChange }: { value: string; onChange: (theme: ThemePreset) => void }) {
  const name = useId();
  return (
    <fieldset className="theme-picker">
      <legend>Theme</legend>
      {THEME_PRESETS.map((preset) => (
        <label key={preset.id} className={preset.id === value ? "theme-choice chosen" : "theme-choice"}>
          <input
            type="radio"
            name={name}
            value={preset.id}
            checked={preset.id === value}
            onChange={() => onChange(preset.id)}
          />
          <ThemeSwatch preset={preset.id} large />
          <span>{preset.label}</span>
          {preset.id === value && (
            <span className="theme-choice-check" aria-hidden="true">
              ✓
            </span>
          )}
        </label>
      ))}
    </fieldset>
  );
}
