// A page of the widget kit to look at in a browser: every control and mark in
// the appearance and preset named by the address (?theme=dark&preset=plum),
// and one open popover or dialog when ?scene= names it. Not part of the
// application build; dev/shoot.mjs serves it and takes pictures of it.

import { StrictMode, useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import "../src/styles/index.css";
import "./kit.css";
import { LabelChip, PriorityGlyph, PulseDot, StatusDot } from "../src/components/badges";
import { RemoveProjectDialog } from "../src/components/confirm-dialog";
import { DateField } from "../src/components/date-field";
import { GrowingTextArea } from "../src/components/growing-text-area";
import { MenuPopover, type MenuItem } from "../src/components/menu-popover";
import { MenuSelect } from "../src/components/menu-select";
import { OptionMenu } from "../src/components/option-menu";
import { priorityOptions, statusOptions, typeOptions } from "../src/components/option-lists";
import { PanelResizer } from "../src/components/panel-resizer";
import { RowActions } from "../src/components/row-actions";
import { RowEditForm } from "../src/components/row-edit-form";
import { ThemeDot, ThemeSwatch } from "../src/components/theme-swatch";
import { LABEL_COLORS } from "../src/model/labels";
import { PRIORITIES, STATUSES } from "../src/model/statuses";
import { THEME_PRESETS } from "../src/model/themes";

const params = new URLSearchParams(location.search);
const scene = params.get("scene") ?? "gallery";
document.documentElement.dataset.theme = params.get("theme") ?? "light";
document.documentElement.dataset.twTheme = params.get("preset") ?? "indigo";

// Tuesday 10 March 2026, noon: the pictures do not change with the day.
const NOW = new Date(2026, 2, 10, 12).getTime();

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="kit-section">
      <h2 className="kit-heading">{title}</h2>
      <div className="kit-row">{children}</div>
    </section>
  );
}

const ticketMenu: MenuItem[] = [
  {
    kind: "submenu",
    id: "move",
    label: "Move to",
    glyph: <StatusDot status="in_progress" small decorative />,
    hint: "In Progress",
    items: STATUSES.map((status) => ({
      kind: "choice" as const,
      id: status.id,
      label: status.label,
      glyph: <StatusDot status={status.id} small decorative />,
      checked: status.id === "in_progress",
      run: () => {},
    })),
  },
  {
    kind: "submenu",
    id: "priority",
    label: "Priority",
    hint: "P2",
    items: PRIORITIES.map((priority) => ({
      kind: "choice" as const,
      id: priority.id,
      label: priority.label,
      glyph: <PriorityGlyph priority={priority.id} small decorative />,
      checked: priority.id === "p2",
      run: () => {},
    })),
  },
  { kind: "rule", id: "rule-1" },
  { kind: "group", id: "caption", label: "appearance · this device" },
  { kind: "choice", id: "light", label: "Light", checked: true, run: () => {} },
  { kind: "choice", id: "dark", label: "Dark", checked: false, run: () => {} },
  { kind: "rule", id: "rule-2" },
  { kind: "action", id: "archive", label: "Archive ticket", run: () => {} },
  { kind: "rule", id: "rule-3" },
  { kind: "action", id: "copy-key", label: "Copy key", hint: <code>TW-12</code>, run: () => {} },
  { kind: "action", id: "remove", label: "Remove from app", glyph: "✕", danger: true, run: () => {} },
];

function Gallery() {
  const [status, setStatus] = useState("in_progress");
  const [priority, setPriority] = useState("p2");
  const [type, setType] = useState("bug");
  const [due, setDue] = useState<string | null>("2026-09-28");
  const [start, setStart] = useState<string | null>(null);
  const [notes, setNotes] = useState("A text area that grows\nwith every line\nof its text.");
  const [panelWidth, setPanelWidth] = useState(800);
  return (
    <main className="kit">
      <Section title="Type">
        <div className="kit-column">
          <span className="kit-display">Plan with your agents.</span>
          <span className="kit-title">Ticket title in the panel</span>
          <span className="kit-body">
            Body text reads at 13.5 pixels. <code>tarnwick ticket show TW-12</code>
          </span>
          <span className="kit-label">Label caption</span>
          <span className="kit-micro">micro · TW-12 · 2/5</span>
        </div>
      </Section>
      <Section title="Buttons">
        <button className="primary">New ticket</button>
        <button className="secondary">Open a folder</button>
        <button className="danger">Remove from app</button>
        <button className="ghost">Cancel</button>
        <button className="primary small">Small</button>
        <button className="secondary small">Small</button>
        <button className="primary" disabled>
          Disabled
        </button>
        <span className="kbd-chip">⌘F</span>
        <span className="kbd-chip">C</span>
      </Section>
      <Section title="Fields">
        <input className="input" placeholder="Filter tickets" aria-label="Filter tickets" />
        <div className="kit-field">
          <DateField label="Due Date" value={due} now={NOW} onCommit={setDue} />
        </div>
        <div className="kit-field">
          <DateField label="Start Date" value={start} now={NOW} onCommit={setStart} />
        </div>
        <MenuSelect label="Status" value={status} options={statusOptions()} onChange={setStatus} />
        <MenuSelect label="Priority" value={priority} options={priorityOptions()} onChange={setPriority} />
        <MenuSelect
          label="Type"
          value={type}
          options={typeOptions({ bug: { name: "Bug", color: "red" }, feature: { name: "Feature", color: "blue" } })}
          onChange={setType}
        />
      </Section>
      <Section title="Marks">
        {STATUSES.map((each) => (
          <StatusDot key={each.id} status={each.id} />
        ))}
        {STATUSES.map((each) => (
          <StatusDot key={`heading-${each.id}`} status={each.id} heading />
        ))}
        {PRIORITIES.map((each) => (
          <PriorityGlyph key={each.id} priority={each.id} />
        ))}
        {PRIORITIES.map((each) => (
          <PriorityGlyph key={`small-${each.id}`} priority={each.id} small />
        ))}
        <PulseDot actor="agent" pulsing />
        <PulseDot actor="human" pulsing />
        <PulseDot actor="unknown" pulsing={false} />
      </Section>
      <Section title="Labels">
        {LABEL_COLORS.map((color) => (
          <LabelChip key={color} label={{ slug: color, name: color, color, defined: true }} />
        ))}
        <LabelChip label={{ slug: "wip", name: "wip", color: "gray", defined: false }} small />
      </Section>
      <Section title="Themes">
        {THEME_PRESETS.map((preset) => (
          <span key={preset.id} className="kit-swatch">
            <ThemeSwatch preset={preset.id} />
            <ThemeSwatch preset={preset.id} large />
            <ThemeDot preset={preset.id} />
            {preset.label}
          </span>
        ))}
      </Section>
      <Section title="Rows">
        <div className="kit-column">
          <div className="kit-checklist-row">
            <span>Write the release notes</span>
            <RowActions text="Write the release notes" onEdit={() => {}} onRemove={() => {}} />
          </div>
          <div className="kit-checklist-row">
            <RowEditForm text="Rename me" onCommit={() => {}} onCancel={() => {}} />
          </div>
          <GrowingTextArea
            className="input kit-notes"
            value={notes}
            onChange={(event) => setNotes(event.target.value)}
          />
        </div>
      </Section>
      <Section title="Board and list geometry">
        <div className="board-stack kit-stack">
          <div className="board-stack-sizer" style={{ height: 116 + 140 + 144 }}>
            <div className="ticket-row" style={{ top: 0 }}>
              <span className="kit-micro">TW-1</span> Plain card
            </div>
            <div className="ticket-row has-properties" style={{ top: 116 }}>
              <span className="kit-micro">TW-2</span> Card with a second line
            </div>
            <div className="ticket-row acknowledged" style={{ top: 256 }}>
              <span className="kit-micro">
                <PulseDot actor="agent" pulsing /> TW-3
              </span>
              Card with a live mark
            </div>
          </div>
        </div>
        <div className="issue-list kit-list">
          <div className="list-group">
            <h3 className="list-group-header">
              <StatusDot status="todo" heading decorative /> Todo <span className="list-group-count">2</span>
            </h3>
            <div className="list-group-body">
              <div className="list-row">
                <StatusDot status="todo" small /> TW-4 First row
              </div>
              <div className="list-row divided">
                <StatusDot status="todo" small /> TW-5 Second row
              </div>
            </div>
          </div>
          <div className="list-group">
            <h3 className="list-group-header">
              <StatusDot status="done" heading decorative /> Done <span className="list-group-count">0</span>
            </h3>
          </div>
        </div>
      </Section>
      <aside className="ticket-panel kit-panel">
        <PanelResizer width={panelWidth} onChange={setPanelWidth} />
        <div className="kit-panel-body">Ticket panel, {panelWidth} pixels</div>
      </aside>
    </main>
  );
}

/** The page skeleton with stand-ins for the sidebar, header and status bar. */
function Skeleton() {
  return (
    <div className="app-frame">
      <div className="app-shell">
        <nav className="side-panel">
          <strong>Atlas</strong>
          <div className="side-panel-lists">
            {THEME_PRESETS.map((preset) => (
              <div key={preset.id} className="kit-swatch">
                <ThemeDot preset={preset.id} /> {preset.label} project
              </div>
            ))}
          </div>
          <div className="side-panel-actions">
            <button className="ghost small">Create project</button>
          </div>
        </nav>
        <main className="main-panel">
          <header className="content-header">
            <input className="input filter-field" placeholder="Filter tickets" aria-label="Filter tickets" />
            <span className="kbd-chip">⌘F</span>
            <button className="secondary">Order: Priority</button>
            <button className="secondary">Board</button>
            <button className="secondary">List</button>
            <button className="primary">
              New ticket <span className="kbd-chip">C</span>
            </button>
          </header>
          <div className="kit-panel-body">Workspace</div>
        </main>
      </div>
      <footer className="app-statusbar">
        Tarnwick 0.4.0
        <button className="ghost small star-button">★ 1.3k</button>
      </footer>
    </div>
  );
}

function Scene() {
  return scene === "skeleton" ? <Skeleton /> : <GalleryScene />;
}

/** The gallery, with the popover or dialog the address names open over it. */
function GalleryScene() {
  const [anchor, setAnchor] = useState<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(true);
  const trigger = (
    <button ref={setAnchor} className="secondary kit-anchor" onClick={() => setOpen(true)}>
      Open
    </button>
  );
  const close = () => setOpen(false);
  return (
    <>
      <Gallery />
      {trigger}
      {open && anchor !== null && scene === "menu" && (
        <MenuPopover label="TW-12 actions" items={ticketMenu} placement={{ kind: "anchor", anchor }} onClose={close} />
      )}
      {open && scene === "corner" && (
        <MenuPopover
          label="TW-12 actions"
          items={ticketMenu}
          placement={{ kind: "point", point: { x: window.innerWidth - 2, y: window.innerHeight - 2 } }}
          onClose={close}
        />
      )}
      {open && anchor !== null && scene === "option" && (
        <OptionMenu
          label="Labels"
          options={LABEL_COLORS.slice(0, 5).map((color) => ({
            id: color,
            label: `${color[0]?.toUpperCase()}${color.slice(1)} things`,
            glyph: <span className={`label-dot label-${color}`} />,
          }))}
          selected={["cyan", "red"]}
          multiple
          wide
          footnote="Labels live in tarnwick.yaml."
          footer={<input className="input compact" placeholder="New label" aria-label="New label" />}
          onPick={() => {}}
          onClose={close}
          anchor={anchor}
          width={236}
        />
      )}
      {open && scene === "dialog" && (
        <RemoveProjectDialog name="Atlas" rootPath="/home/ada/projects/atlas" onConfirm={close} onCancel={close} />
      )}
    </>
  );
}

const root = document.getElementById("root");
if (root !== null) {
  createRoot(root).render(
    <StrictMode>
      <Scene />
    </StrictMode>,
  );
}
