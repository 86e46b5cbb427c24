// Project settings: nine sections behind a vertical tab list. The focus goes
// to the section's first control when settings open; Escape closes them
// (a removal dialog over them takes the key first, as does a field that had
// changed). Only the current tab is in the tab order; the arrows move
// between sections, wrapping.
import { useEffect, useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { CommandLinePane } from "./command-line";
import {
  DangerSection,
  GeneralSection,
  LabelsSection,
  PropertiesSection,
  ShortcutsSection,
  StatusSection,
  ThemeSection,
} from "./project-sections";
import { SECTIONS, sectionInfo, type SectionId } from "./settings-texts";
import type { SettingsPanelProps } from "./types";
import { UpdatesPane } from "./updates-pane";

const FOCUSABLE = [
  "input:not([disabled])",
  "select:not([disabled])",
  "button:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(", ");

function tabId(section: SectionId): string {
  return `settings-tab-${section}`;
}

export function SettingsPanel(props: SettingsPanelProps) {
  const { section, onSection, onClose, updateStatus } = props;
  const current = sectionInfo(section);
  const sectionRef = useRef<HTMLDivElement>(null);
  const tabsRef = useRef<HTMLDivElement>(null);
  const moved = useRef(false);

  useLayoutEffect(() => {
    const root = sectionRef.current;
    if (root === null) return;
    const first = root.querySelector<HTMLElement>(FOCUSABLE);
    (first ?? root).focus({ preventScroll: true });
    // Only on opening: switching sections keeps the focus where the user put it.
  }, []);

  useEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    tabsRef.current?.querySelector<HTMLElement>(`#${tabId(section)}`)?.focus();
  }, [section]);

  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const at = SECTIONS.findIndex((entry) => entry.id === section);
    const next = SECTIONS[(at + (event.key === "ArrowDown" ? 1 : -1) + SECTIONS.length) % SECTIONS.length];
    if (next === undefined) return;
    moved.current = true;
    onSection(next.id);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    onClose();
  };

  const updateAvailable = updateStatus?.state === "available";
  return (
    <section className="settings-panel" aria-label="Project settings" onKeyDown={onKeyDown}>
      <div className="settings-header">
        <span className="settings-gear" aria-hidden="true">
          ⚙
        </span>
        <h2 className="settings-title">Project settings</h2>
        <code className="settings-file">tarnwick.yaml</code>
        <button type="button" className="ghost small" aria-label="Close settings" title="Close · Esc" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="settings-body">
        <div className="settings-tabs">
          <div
            ref={tabsRef}
            role="tablist"
            aria-label="Settings sections"
            aria-orientation="vertical"
            onKeyDown={onTabKey}
          >
            {SECTIONS.map((entry) => {
              const selected = entry.id === section;
              const classes = ["settings-tab", entry.id === "danger" ? "is-danger" : "", selected ? "selected" : ""];
              return (
                <button
                  key={entry.id}
                  id={tabId(entry.id)}
                  type="button"
                  role="tab"
                  className={classes.filter(Boolean).join(" ")}
                  aria-selected={selected}
                  aria-controls="settings-section"
                  tabIndex={selected ? 0 : -1}
                  onClick={() => onSection(entry.id)}
                >
                  {entry.tab}
                  {entry.id === "updates" && updateAvailable && (
                    <span className="settings-tab-dot">
                      <span className="visually-hidden">An update is available</span>
                    </span>
                  )}
                </button>
              );
            })}
          </div>
          <p className="settings-stored">
            stored in
            <br />
            <code>tarnwick.yaml</code>
          </p>
        </div>
        <div
          ref={sectionRef}
          id="settings-section"
          className="settings-section"
          role="tabpanel"
          aria-labelledby={tabId(current.id)}
          tabIndex={-1}
        >
          <Section {...props} />
        </div>
      </div>
    </section>
  );
}

function Section(props: SettingsPanelProps) {
  const { project, section, write } = props;
  switch (section) {
    case "general":
      return (
        <GeneralSection
          key={project.id}
          project={project}
          hasTickets={props.hasTickets}
          onRename={props.onRename}
          onLocate={props.onLocate}
        />
      );
    case "theme":
      return (
        <ThemeSection
          project={project}
          appearance={props.appearance}
          onAppearance={props.onAppearance}
          onTheme={props.onTheme}
        />
      );
    case "labels":
      return <LabelsSection key={project.id} project={project} write={write} />;
    case "properties":
      return (
        <PropertiesSection key={project.id} project={project} write={write} propertyCounts={props.propertyCounts} />
      );
    case "status":
      return <StatusSection />;
    case "shortcuts":
      return <ShortcutsSection />;
    case "commandLine":
      return <CommandLinePane status={props.commandLineStatus} setStatus={props.setCommandLineStatus} />;
    case "updates":
      return (
        <UpdatesPane
          status={props.updateStatus}
          setStatus={props.setUpdateStatus}
          writesInFlight={props.writesInFlight}
        />
      );
    case "danger":
      return <DangerSection project={project} onRemove={props.onRemove} />;
  }
}
