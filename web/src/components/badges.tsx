// The small marks of a ticket: its status dot, priority glyph, label chips
// and the live marker of a recent outside change. Colours come from the
// classes; a mark that stands beside its own words is decorative.

import type { ActorType, Priority } from "../model/records";
import type { LabelShown } from "../model/labels";
import { priorityLabel, statusLabel } from "../model/statuses";

function named(label: string, decorative: boolean) {
  return decorative ? { "aria-hidden": true as const } : { role: "img", "aria-label": label };
}

export interface StatusDotProps {
  status: string;
  small?: boolean;
  /** The filled 8 px dot of column and group headings. */
  heading?: boolean;
  decorative?: boolean;
}

export function StatusDot({ status, small = false, heading = false, decorative = false }: StatusDotProps) {
  const className = `status-dot status-${status.replaceAll("_", "-")}`;
  const name = named(`Status: ${statusLabel(status)}`, decorative);
  if (heading) return <span className={`${className} heading`} {...name} />;
  const size = small ? 13 : 14;
  const hollow = status === "todo" || status === "backlog";
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 14 14" {...name}>
      {hollow ? (
        <circle
          cx="7"
          cy="7"
          r="5.25"
          fill="none"
          stroke="currentColor"
          strokeWidth="1.5"
          strokeDasharray={status === "backlog" ? "2.2 1.9" : undefined}
        />
      ) : (
        <circle cx="7" cy="7" r="6" fill="currentColor" />
      )}
    </svg>
  );
}

export interface PriorityGlyphProps {
  priority: Priority | string;
  small?: boolean;
  decorative?: boolean;
}

export function PriorityGlyph({ priority, small = false, decorative = false }: PriorityGlyphProps) {
  const name = named(`Priority: ${priorityLabel(priority)}`, decorative);
  if (priority === "urgent") {
    return (
      <span className={small ? "priority-glyph small" : "priority-glyph"} {...name}>
        !
      </span>
    );
  }
  if (priority === "none") {
    return <span className={small ? "priority-glyph priority-dash small" : "priority-glyph priority-dash"} {...name} />;
  }
  return (
    <span className={small ? "priority-chip small" : "priority-chip"} {...name}>
      {priority.toUpperCase()}
    </span>
  );
}

export interface LabelChipProps {
  label: LabelShown;
  small?: boolean;
}

export function LabelChip({ label, small = false }: LabelChipProps) {
  const classes = ["label-chip"];
  if (small) classes.push("small");
  if (!label.defined) classes.push("undefined-slug");
  return (
    <span
      className={classes.join(" ")}
      title={label.defined ? undefined : `${label.slug} is not defined in tarnwick.yaml`}
    >
      <span className={`label-dot label-${label.color}`} aria-hidden="true" />
      <span className="label-chip-name">{label.name}</span>
    </span>
  );
}

export interface PulseDotProps {
  /** Whose change it marks: agents, people and unknown actors pulse in their own colours. */
  actor: ActorType;
  pulsing: boolean;
}

export function PulseDot({ actor, pulsing }: PulseDotProps) {
  return <span className={`pulse-dot pulse-${actor}${pulsing ? " pulsing" : ""}`} aria-hidden="true" />;
}
