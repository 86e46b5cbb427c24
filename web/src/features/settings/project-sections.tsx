// The sections that read and write the project file: its name, key and
// folder, its theme, its labels and its optional properties; and the two
// that only show fixed facts, the statuses and the shortcuts.
import { Fragment, useRef, useState } from "react";
import { StatusDot } from "../../components/badges";
import { RemoveProjectDialog } from "../../components/confirm-dialog";
import { ThemeSwatch } from "../../components/theme-swatch";
import {
  addProjectLabel,
  addProjectTypeValue,
  removeProjectLabel,
  removeProjectTypeValue,
  setProjectDueWindow,
  setProjectEstimateConversion,
  setProjectEstimateScale,
  setProjectEstimateSystem,
  setProjectPropertyEnabled,
  updateProjectLabel,
  updateProjectTypeValue,
} from "../../host/commands";
import { ESTIMATE_SYSTEMS, FIBONACCI_SCALE } from "../../model/estimates";
import { PROPERTY_TEXTS, STORED_PROPERTY_ORDER } from "../../model/properties";
import type { EstimateConfig, ProjectReference, Property } from "../../model/records";
import { SHORTCUTS, SHORTCUTS_HEADING_NOTE, SHORTCUTS_NOTE } from "../../model/shortcuts";
import { STATUSES } from "../../model/statuses";
import { APPEARANCES, THEME_PRESETS, type Appearance } from "../../model/themes";
import { useCommitText } from "./commit-field";
import { DefinitionRows, type DefinitionRequests } from "./definition-rows";
import { keepText, movedSizes, newSize, parseAttentionDays, parseDecimal, toggleMessage } from "./settings-texts";
import type { ProjectSettingsWrite } from "./types";

function FolderGlyph() {
  return (
    <svg className="folder-glyph" width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
      <path
        d="M1.5 3.5a1 1 0 0 1 1-1h3l1.2 1.4h4.8a1 1 0 0 1 1 1v5.6a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1z"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.2"
      />
    </svg>
  );
}

// ---- General -----------------------------------------------------------------------------

export interface GeneralSectionProps {
  project: ProjectReference;
  hasTickets: boolean;
  onRename: (name: string) => Promise<boolean>;
  onLocate: () => void;
}

export function GeneralSection({ project, hasTickets, onRename, onLocate }: GeneralSectionProps) {
  const name = useCommitText(project.name, (text) => {
    const trimmed = text.trim();
    if (trimmed === "" || trimmed === project.name) return false;
    return onRename(trimmed);
  });
  return (
    <>
      <p className="settings-subhead">
        The project's own record, written into the project folder and portable with the files.
      </p>
      <label className="settings-field">
        <span className="settings-field-label">Name</span>
        <input className="input" {...name.input} />
      </label>
      <label className="settings-field">
        <span className="settings-field-label">Key</span>
        <input className="input mono" value={project.key} disabled readOnly />
        <span className="settings-note">
          {hasTickets ? "locked after first ticket" : "set when the project was created"}
        </span>
      </label>
      <div className="settings-field">
        <span className="settings-field-label">Folder</span>
        <span className="settings-folder">
          <FolderGlyph /> <code>{pathBreakingAtSlashes(project.rootPath)}</code>
        </span>
        <button type="button" className="secondary small" onClick={onLocate}>
          Locate…
        </button>
      </div>
    </>
  );
}

/** A path that a narrow column wraps after its slashes rather than inside a folder's name. */
function pathBreakingAtSlashes(path: string) {
  return path.split(/(?<=\/)/).map((part, index) => (
    <Fragment key={index}>
      {part}
      <wbr />
    </Fragment>
  ));
}

// ---- Theme -----------------------------------------------------------------------------------

export interface ThemeSectionProps {
  project: ProjectReference;
  appearance: Appearance;
  onAppearance: (appearance: Appearance) => void;
  onTheme: (theme: string) => Promise<boolean>;
}

export function ThemeSection({ project, appearance, onAppearance, onTheme }: ThemeSectionProps) {
  return (
    <>
      <div className="settings-field">
        <span className="settings-field-label">
          Appearance <span className="settings-note">— app preference, not stored in the project</span>
        </span>
        <div className="button-group" role="group" aria-label="Appearance">
          {APPEARANCES.map((choice) => (
            <button
              key={choice.id}
              type="button"
              className="secondary small"
              aria-pressed={choice.id === appearance}
              onClick={() => onAppearance(choice.id)}
            >
              {choice.label}
            </button>
          ))}
        </div>
      </div>
      <fieldset className="theme-picker">
        <legend>Theme</legend>
        {THEME_PRESETS.map((preset) => (
          <label key={preset.id} className="theme-choice">
            <input
              type="radio"
              name="project-theme"
              value={preset.id}
              checked={project.theme === preset.id}
              onChange={() => void onTheme(preset.id)}
            />
            <ThemeSwatch preset={preset.id} large />
            <span>{preset.label}</span>
            {project.theme === preset.id && <span aria-hidden="true"> ✓</span>}
          </label>
        ))}
      </fieldset>
      <p className="settings-note">
        The agent accent stays green in every preset, so agent activity reads the same in every project.
      </p>
    </>
  );
}

// ---- Labels ----------------------------------------------------------------------------------

export interface ProjectWriteSectionProps {
  project: ProjectReference;
  write: ProjectSettingsWrite;
}

export function LabelsSection({ project, write }: ProjectWriteSectionProps) {
  const id = project.id;
  const requests: DefinitionRequests = {
    add: (slug, name, color) => addProjectLabel(id, slug, name, color),
    update: (slug, name, color) => updateProjectLabel(id, slug, name, color),
    remove: (slug) => removeProjectLabel(id, slug),
  };
  return (
    <div role="region" aria-label="Labels">
      <p className="settings-subhead">Slugs are what tickets store; display names and colors are how they read.</p>
      {Object.keys(project.labels).length === 0 && (
        <p className="settings-note">No labels are defined in this project's tarnwick.yaml yet.</p>
      )}
      <DefinitionRows noun="label" definitions={project.labels} requests={requests} write={write} />
      <p className="settings-note">Removing a definition never rewrites a ticket — the slug renders as itself.</p>
    </div>
  );
}

// ---- Properties ------------------------------------------------------------------------------

export interface PropertiesSectionProps extends ProjectWriteSectionProps {
  propertyCounts: Readonly<Record<Property, number>>;
}

export function PropertiesSection({ project, write, propertyCounts }: PropertiesSectionProps) {
  const { properties } = project;
  const toggle = (property: Property, enabled: boolean) =>
    void write(toggleMessage(property, enabled, propertyCounts[property]), () =>
      setProjectPropertyEnabled(project.id, property, enabled),
    );
  return (
    <div role="region" aria-label="Properties">
      <p className="settings-subhead">
        Optional Properties - OFF by default. Once turned ON and used in tickets & later turned OFF, the values are kept
        in the tickets but not visible in UI
      </p>
      {STORED_PROPERTY_ORDER.map((property) => {
        const enabled = properties[property].enabled;
        const count = propertyCounts[property];
        return (
          <div key={property} className="property-block">
            <label className="property-toggle">
              <input type="checkbox" checked={enabled} onChange={(event) => toggle(property, event.target.checked)} />
              <span>{PROPERTY_TEXTS[property].name}</span>
              {!enabled && count > 0 && <span className="settings-note"> · {keepText(property, count)}</span>}
            </label>
            {enabled && (
              <div className="property-config">
                <PropertyConfig property={property} project={project} write={write} />
              </div>
            )}
          </div>
        );
      })}
      <p className="settings-note">
        Turning a property off hides it and keeps every value. The count beside a switched-off property is what is still
        on disk.
      </p>
    </div>
  );
}

function PropertyConfig({ property, project, write }: ProjectWriteSectionProps & { property: Property }) {
  const id = project.id;
  switch (property) {
    case "type": {
      const requests: DefinitionRequests = {
        add: (slug, name, color) => addProjectTypeValue(id, slug, name, color),
        update: (slug, name, color) => updateProjectTypeValue(id, slug, name, color),
        remove: (slug) => removeProjectTypeValue(id, slug),
      };
      return (
        <>
          <DefinitionRows noun="type" definitions={project.properties.type.values} requests={requests} write={write} />
          <p className="settings-note">
            Removing a definition never rewrites a ticket — the slug renders as itself, in the fallback hue.
          </p>
        </>
      );
    }
    case "due":
      return <DueConfig project={project} write={write} />;
    case "start":
      return (
        <p className="settings-note">
          Nothing to configure. A start date is not a deadline, so it has no escalation and never appears on a card — it
          shows in the ticket panel beside the due date.
        </p>
      );
    case "estimate":
      return <EstimateConfigView project={project} write={write} />;
  }
}

function DueConfig({ project, write }: ProjectWriteSectionProps) {
  const stored = project.properties.due.attentionDays;
  const days = useCommitText(String(stored), (text) => {
    const parsed = parseAttentionDays(text);
    if (parsed === undefined || parsed === stored) return false;
    return write(`Due dates highlight from ${parsed} days out`, () => setProjectDueWindow(project.id, parsed));
  });
  return (
    <>
      <label className="settings-inline">
        Highlight tickets due within{" "}
        <input className="input narrow" inputMode="numeric" aria-label="Attention days" {...days.input} /> days
      </label>
      <p className="settings-note">
        Overdue and today are absolute; this is the only boundary that moves. <code>0</code> is legal and empties the
        approaching rung.
      </p>
    </>
  );
}

function EstimateConfigView({ project, write }: ProjectWriteSectionProps) {
  const estimate = project.properties.estimate;
  const choose = (system: EstimateConfig["system"], label: string) => {
    if (system === estimate.system) return;
    void write(`Estimates are on the ${label} scale`, () => setProjectEstimateSystem(project.id, system));
  };
  return (
    <>
      <div className="button-group" role="group" aria-label="Estimate system">
        {ESTIMATE_SYSTEMS.map((system) => (
          <button
            key={system.id}
            type="button"
            className="secondary small"
            aria-pressed={system.id === estimate.system}
            onClick={() => choose(system.id, system.label)}
          >
            {system.label}
          </button>
        ))}
      </div>
      {estimate.system === "tshirt" && <SizeRows project={project} write={write} />}
      {estimate.system === "fibonacci" && (
        <p className="settings-note">
          <code>{FIBONACCI_SCALE.join(" · ")}</code>, a fixed scale. Nothing to configure.
        </p>
      )}
      {estimate.system === "duration" && <DurationPair project={project} write={write} />}
      <p className="settings-note">
        Switching systems never rewrites a ticket: a value written under the old one stays as it was and reads as
        unreadable until you switch back.
      </p>
    </>
  );
}

function SizeRows({ project, write }: ProjectWriteSectionProps) {
  const sizes = project.properties.estimate.values;
  const [text, setText] = useState("");
  const newField = useRef<HTMLInputElement>(null);
  const adding = newSize(text, sizes);
  const scale = (message: string, values: readonly string[]) =>
    write(message, () => setProjectEstimateScale(project.id, values));
  const move = (index: number, by: -1 | 1) => {
    const moved = movedSizes(sizes, index, by);
    if (moved === undefined) return;
    const size = sizes[index];
    const neighbour = sizes[index + by];
    void scale(`${size} is now ${by < 0 ? "smaller" : "bigger"} than ${neighbour}`, moved);
  };
  const remove = async (size: string) => {
    if (
      await scale(
        `Removed the ${size} size`,
        sizes.filter((other) => other !== size),
      )
    )
      newField.current?.focus();
  };
  const add = async () => {
    if (adding === undefined) return;
    if (await scale(`Added the ${adding} size`, [...sizes, adding])) setText("");
  };
  return (
    <>
      <ol className="size-rows">
        {sizes.map((size, index) => (
          <li key={size} className="size-row">
            <code>{size}</code>
            <button
              type="button"
              className="ghost small"
              aria-label={`Make ${size} smaller`}
              disabled={index === 0}
              onClick={() => move(index, -1)}
            >
              ↑
            </button>
            <button
              type="button"
              className="ghost small"
              aria-label={`Make ${size} bigger`}
              disabled={index === sizes.length - 1}
              onClick={() => move(index, 1)}
            >
              ↓
            </button>
            <button
              type="button"
              className="ghost small"
              aria-label={`Remove size ${size}`}
              onClick={() => void remove(size)}
            >
              ✕
            </button>
          </li>
        ))}
      </ol>
      <div className="definition-add">
        <input
          ref={newField}
          className="input mono narrow"
          aria-label="New size"
          placeholder="size"
          spellCheck={false}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              void add();
            }
          }}
        />
        <button type="button" className="secondary small" disabled={adding === undefined} onClick={() => void add()}>
          Add size
        </button>
      </div>
      <p className="settings-note">
        Sizes are slugs a ticket stores, so removing one never rewrites a ticket — the slug renders as itself. The order
        down this list is the order of the scale, smallest first.
      </p>
    </>
  );
}

function DurationPair({ project, write }: ProjectWriteSectionProps) {
  const { hoursPerDay, daysPerWeek } = project.properties.estimate;
  const [stored, setStored] = useState({ hoursPerDay, daysPerWeek });
  const [hours, setHours] = useState(String(hoursPerDay));
  const [days, setDays] = useState(String(daysPerWeek));
  if (stored.hoursPerDay !== hoursPerDay || stored.daysPerWeek !== daysPerWeek) {
    setStored({ hoursPerDay, daysPerWeek });
    setHours(String(hoursPerDay));
    setDays(String(daysPerWeek));
  }
  const pending = useRef(false);
  const commit = () => {
    if (pending.current) return;
    const h = parseDecimal(hours);
    const d = parseDecimal(days);
    if (h === undefined || d === undefined || (h === hoursPerDay && d === daysPerWeek)) {
      setHours(String(hoursPerDay));
      setDays(String(daysPerWeek));
      return;
    }
    pending.current = true;
    void write(`One day is ${h} hours, one week is ${d} days`, () =>
      setProjectEstimateConversion(project.id, h, d),
    ).finally(() => {
      pending.current = false;
    });
  };
  const onKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      commit();
    }
  };
  return (
    <>
      <p className="settings-inline">
        One day is{" "}
        <input
          className="input narrow"
          inputMode="decimal"
          aria-label="Hours per day"
          value={hours}
          onChange={(event) => setHours(event.target.value)}
          onBlur={commit}
          onKeyDown={onKeyDown}
        />{" "}
        hours · one week is{" "}
        <input
          className="input narrow"
          inputMode="decimal"
          aria-label="Days per week"
          value={days}
          onChange={(event) => setDays(event.target.value)}
          onBlur={commit}
          onKeyDown={onKeyDown}
        />{" "}
        days
      </p>
      <p className="settings-note">
        An estimate has to be comparable: <code>4h</code> against <code>1d</code> needs to know how long a working day
        is. Changing this changes no stored value.
      </p>
    </>
  );
}

// ---- Fixed facts -----------------------------------------------------------------------------

export function StatusSection() {
  return (
    <>
      <p className="settings-subhead">The board's columns, in order. Agents read the same names from disk.</p>
      <ul className="status-rows">
        {STATUSES.map((status) => (
          <li key={status.id} className="status-row">
            <StatusDot status={status.id} decorative />
            <span>{status.label}</span>
            <code>{status.id}</code>
          </li>
        ))}
      </ul>
      <p className="settings-note">
        Fixed in v0 — a ticket's <code>status</code> is one of these six (ADR 0002). Per-project statuses arrive with a
        later format version.
      </p>
    </>
  );
}

export function ShortcutsSection() {
  return (
    <>
      <p className="settings-subhead">{SHORTCUTS_HEADING_NOTE}</p>
      <dl className="shortcut-rows">
        {SHORTCUTS.map((shortcut) => (
          <div key={shortcut.action} className="shortcut-row">
            <dt>{shortcut.action}</dt>
            <dd>
              {shortcut.keys.map((key) => (
                <kbd key={key} className="kbd-chip">
                  {key}
                </kbd>
              ))}
            </dd>
          </div>
        ))}
      </dl>
      <p className="settings-note">{SHORTCUTS_NOTE}</p>
    </>
  );
}

// ---- Danger zone -----------------------------------------------------------------------------

export interface DangerSectionProps {
  project: ProjectReference;
  onRemove: () => void;
}

export function DangerSection({ project, onRemove }: DangerSectionProps) {
  const [asking, setAsking] = useState(false);
  return (
    <>
      <p className="settings-subhead">
        Removing only forgets the project in Tarnwick. Files on disk are never touched.
      </p>
      <button type="button" className="danger" onClick={() => setAsking(true)}>
        Remove from app
      </button>
      {asking && (
        <RemoveProjectDialog
          name={project.name}
          rootPath={project.rootPath}
          onConfirm={() => {
            setAsking(false);
            onRemove();
          }}
          onCancel={() => setAsking(false)}
        />
      )}
    </>
  );
}
