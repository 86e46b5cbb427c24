// The input of one optional property: a type select, a day field, or an
// estimate on the project's scale or as a duration. A stored estimate the
// current system does not read is shown as it is and kept.

import { useState, type KeyboardEvent } from "react";
import { estimateChoices, estimateShown, isDuration } from "../model/estimates";
import { PROPERTY_TEXTS } from "../model/properties";
import type { Property, PropertiesConfig } from "../model/records";
import { hasValue } from "../model/rows";
import { DateField } from "./date-field";
import { useClearLastTypedField } from "./last-typed-field";
import { MenuSelect } from "./menu-select";
import { typeOptions } from "./option-lists";

export type DurationUnit = "m" | "h" | "d" | "w";

export const DURATION_UNITS: readonly { id: DurationUnit; label: string }[] = [
  { id: "m", label: "Minutes" },
  { id: "h", label: "Hours" },
  { id: "d", label: "Days" },
  { id: "w", label: "Weeks" },
];

const DURATION_PARTS = /^(\d+(?:\.\d+)?)([mhdw])$/;

/** The amount and unit of a stored duration; a value of another form leaves the fields empty, in hours. */
export function durationFields(stored: string | null | undefined): { amount: string; unit: DurationUnit } {
  const match = hasValue(stored) ? DURATION_PARTS.exec(stored) : null;
  if (match === null || !isDuration(stored ?? "")) return { amount: "", unit: "h" };
  return { amount: match[1] ?? "", unit: (match[2] ?? "h") as DurationUnit };
}

/**
 * What the duration fields commit: nothing (undefined), the removal (null)
 * when the amount was cleared from a stored value, or a new duration when
 * amount and unit form one that differs from the stored value.
 */
export function durationCommit(
  amount: string,
  unit: DurationUnit,
  stored: string | null | undefined,
): { value: string | null } | undefined {
  const typed = amount.trim();
  if (typed === "") return hasValue(stored) ? { value: null } : undefined;
  const value = `${typed}${unit}`;
  if (!isDuration(value) || value === stored) return undefined;
  return { value };
}

export interface PropertyInputProps {
  property: Property;
  properties: PropertiesConfig;
  value: string | null | undefined;
  /** The clock day fields read typed days against. */
  today: number;
  /** A new value, or null to remove it. */
  onCommit: (value: string | null) => void;
}

export function PropertyInput({ property, properties, value, today, onCommit }: PropertyInputProps) {
  const field = PROPERTY_TEXTS[property].field;
  switch (property) {
    case "type":
      return (
        <MenuSelect
          label={field}
          value={hasValue(value) ? value : ""}
          options={typeOptions(properties.type.values)}
          onChange={(id) => {
            const next = id === "" ? null : id;
            if (next !== (hasValue(value) ? value : null)) onCommit(next);
          }}
        />
      );
    case "due":
    case "start":
      return <DateField label={field} value={value} now={today} onCommit={onCommit} />;
    case "estimate":
      return <EstimateInput properties={properties} value={value} onCommit={onCommit} />;
  }
}

interface EstimateInputProps {
  properties: PropertiesConfig;
  value: string | null | undefined;
  onCommit: (value: string | null) => void;
}

function EstimateInput({ properties, value, onCommit }: EstimateInputProps) {
  const estimate = properties.estimate;
  const stored = hasValue(value) ? value : undefined;
  const shown = stored === undefined ? undefined : estimateShown(stored, estimate);
  const known = shown?.known === true ? stored : undefined;
  return (
    <span className="estimate-input">
      {shown !== undefined && !shown.known && (
        <span className="estimate-foreign" title="Written under another system, and kept">
          {stored}
        </span>
      )}
      {estimate.system === "duration" ? (
        <DurationInput stored={stored} onCommit={onCommit} />
      ) : (
        <span className="scale-segment" role="group" aria-label="Estimate">
          <button
            type="button"
            className="none"
            aria-label="No estimate"
            aria-pressed={stored === undefined}
            onClick={() => {
              if (stored !== undefined) onCommit(null);
            }}
          >
            —
          </button>
          {estimateChoices(estimate).map((choice) => (
            <button
              key={choice}
              type="button"
              aria-pressed={choice === known}
              onClick={() => {
                if (choice !== stored) onCommit(choice);
              }}
            >
              {estimate.system === "tshirt" ? choice.toUpperCase() : choice}
            </button>
          ))}
        </span>
      )}
    </span>
  );
}

interface DurationInputProps {
  stored: string | undefined;
  onCommit: (value: string | null) => void;
}

function DurationInput({ stored, onCommit }: DurationInputProps) {
  const clearLastTypedField = useClearLastTypedField();
  const [fields, setFields] = useState(() => durationFields(stored));
  // A value changed from outside (another write, an agent) resets the fields.
  const [followed, setFollowed] = useState(stored);
  if (followed !== stored) {
    setFollowed(stored);
    setFields(durationFields(stored));
  }

  const commit = (amount: string, unit: DurationUnit): boolean => {
    const change = durationCommit(amount, unit, stored);
    if (change === undefined) return false;
    clearLastTypedField();
    onCommit(change.value);
    return true;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    const committed = commit(fields.amount, fields.unit);
    if (committed && (event.metaKey || event.ctrlKey)) event.stopPropagation();
  };

  return (
    <span className="estimate-duration">
      <input
        className="input compact mono"
        aria-label="Estimate amount"
        placeholder="0"
        inputMode="decimal"
        value={fields.amount}
        onChange={(event) => setFields({ ...fields, amount: event.target.value })}
        onBlur={() => commit(fields.amount, fields.unit)}
        onKeyDown={onKeyDown}
      />
      <MenuSelect
        label="Estimate unit"
        value={fields.unit}
        options={DURATION_UNITS}
        onChange={(id) => {
          const unit = id as DurationUnit;
          setFields({ ...fields, unit });
          if (fields.amount.trim() !== "") commit(fields.amount, unit);
        }}
      />
    </span>
  );
}
