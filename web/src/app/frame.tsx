// The page's layout: the welcome shell while no project is registered, else
// the frame of sidebar, main panel, the layers over them and the status bar.
// Each region another part of the page draws is a feature's component (or, where
// the shell adds something of its own, an adapter in ./adapters/); what the
// shell hands it is read here, each region subscribing only to what it shows.
// The project's labels and properties, today and the one-second clock are
// not handed down: the parts that use them read them (store/project-facts),
// and only a part that shows a time takes the clock, so that a tick does not
// re-render the regions around it.
import { useEffect, useMemo } from "react";
import { focusFilterField, focusFirstTicket, focusMemory } from "../components/focus";
import { CommandPalette } from "../features/palette";
import { CommandLineSheet, SettingsPanel } from "../features/settings";
import {
  ProjectDialogs,
  ProjectSidebar,
  WelcomeScreen,
  locateProject,
  removeProjectFromApp,
  renameProject,
  requestRemoval,
  setProjectTheme,
  toggleStar,
} from "../features/sidebar";
import { WorkspaceView } from "../features/views";
import { useWriteStore } from "../store/write-store";
import { abbreviateHome } from "../model/home-path";
import { propertyCounts } from "../model/properties";
import type { IndexedRow, ProjectReference, TicketRow } from "../model/records";
import type { Appearance } from "../model/themes";
import { filterTickets, noMatches, prepareFilterTexts } from "../model/ticket-filter";
import { appStore, useAppStore } from "../store/app-store";
import {
  changeWorkspace,
  closeCreation,
  closePalette,
  closeSettings,
  closeTicketPanel,
  openCreation,
  openProject,
  openSettings,
  reviewConflict,
  selectTicket,
} from "../store/navigation";
import { rowByKey } from "../store/row-list";
import { shellStore, useShellStore, workspaceOf } from "../store/shell-store";
import { ContentHeader } from "./content-header";
import { DiskStatus, useBusyText } from "./disk-status";
import { ErrorBanner } from "./error-banner";
import { NoMatches } from "./no-matches";
import { dismissCommandLineSheet } from "./shell-actions";
import { TicketCreation } from "./adapters/ticket-creation";
import { OpenTicketPanel } from "./adapters/open-ticket-panel";
import { writeProjectSettings } from "./adapters/project-settings-write";
import { StatusBar } from "./status-bar";
import { Toast } from "./toast";
import { UnreachablePanel } from "./unreachable-panel";

function useActiveProject(): ProjectReference | undefined {
  const projects = useAppStore((state) => state.projects);
  const activeId = useAppStore((state) => state.activeProjectId);
  return projects.find((project) => project.id === activeId);
}

function useActiveWorkspace() {
  const projectId = useAppStore((state) => state.activeProjectId);
  const workspaces = useShellStore((state) => state.workspaces);
  return workspaceOf(workspaces, projectId);
}

const openProjectFromSlot = (projectId: string) => void openProject(projectId);
const setAppearance = (appearance: Appearance) => appStore.getState().setAppearance(appearance);
const registerSettingsButton = (button: HTMLElement | null) => {
  focusMemory.settingsButton = button;
};

// ---- The welcome shell -------------------------------------------------------------------

export function WelcomeShell() {
  const error = useAppStore((state) => state.error);
  const projects = useAppStore((state) => state.projects);
  const homeDir = useShellStore((state) => state.homeDir);
  return (
    <main className="welcome-shell">
      {error !== undefined && <ErrorBanner error={error} />}
      <WelcomeScreen projects={projects} homeDir={homeDir} openProject={openProjectFromSlot} />
      <CommandLineSheetSlot />
      <Toast />
      <StatusBar showVersion={false} />
    </main>
  );
}

// ---- The frame -------------------------------------------------------------------------------

export function Frame() {
  return (
    <div className="app-frame">
      <div className="app-shell">
        <SidebarSlot />
        <MainPanel />
        <TicketPanelSlot />
        <SettingsSlot />
        <ProjectDialogsSlot />
        <CommandLineSheetSlot />
        <CreationSlot />
        <PaletteSlot />
        <Toast />
      </div>
      <StatusBar />
    </div>
  );
}

function SidebarSlot() {
  const projects = useAppStore((state) => state.projects);
  const appearance = useAppStore((state) => state.appearance);
  const homeDir = useShellStore((state) => state.homeDir);
  const commandLineStatus = useShellStore((state) => state.commandLineStatus);
  const active = useActiveProject();
  const busy = useBusyText();
  return (
    <ProjectSidebar
      projects={projects}
      activeProject={active}
      appearance={appearance}
      homeDir={homeDir}
      diskStatus={<DiskStatus busy={busy} inFlight />}
      commandLineStatus={commandLineStatus}
      openProject={openProjectFromSlot}
      openSettings={openSettings}
      settingsButtonRef={registerSettingsButton}
      onAppearance={setAppearance}
    />
  );
}

function MainPanel() {
  const error = useAppStore((state) => state.error);
  const loaded = useShellStore((state) => state.loaded);
  const projects = useAppStore((state) => state.projects);
  const homeDir = useShellStore((state) => state.homeDir);
  const active = useActiveProject();
  const unreachable = active !== undefined && !active.reachable;
  return (
    <main className="main-panel">
      {error !== undefined && !unreachable && <ErrorBanner error={error} />}
      {active !== undefined &&
        (active.reachable ? (
          <>
            <HeaderSlot />
            <Workspace project={active} />
          </>
        ) : (
          <UnreachablePanel
            project={active}
            onLocate={() => void locateProject(active.id)}
            onRemove={() => requestRemoval(active.id)}
          />
        ))}
      {active === undefined && loaded && (
        <WelcomeScreen projects={projects} homeDir={homeDir} openProject={openProjectFromSlot} />
      )}
    </main>
  );
}

function HeaderSlot() {
  const workspace = useActiveWorkspace();
  return (
    <ContentHeader
      workspace={workspace}
      onFilter={(filterQuery) => changeWorkspace({ filterQuery })}
      onOrdering={(ordering) => changeWorkspace({ ordering })}
      onView={(view) => changeWorkspace({ view })}
      onNewTicket={() => openCreation("quick")}
    />
  );
}

function Workspace({ project }: { project: ProjectReference }) {
  const tickets = useAppStore((state) => state.tickets);
  const loadedSnapshot = useAppStore((state) => state.generation > 0);
  const workspace = useActiveWorkspace();
  const { filterQuery: query, view } = workspace;
  const filtered = useMemo(() => filterTickets(tickets, query), [tickets, query]);
  useEffect(() => prepareFilterTexts(tickets), [tickets]);
  const empty = noMatches(tickets, filtered, query, view);
  const clear = () => {
    changeWorkspace({ filterQuery: "" });
    focusFilterField();
  };
  return (
    <div className="workspace">
      {empty !== undefined && <NoMatches query={query} unreadable={empty.unreadable} onClear={clear} />}
      <ViewsSlot
        project={project}
        tickets={filtered}
        unfiltered={tickets}
        scaffold={empty === undefined}
        canCreateFirst={loadedSnapshot && tickets.length === 0}
      />
    </div>
  );
}

interface ViewsSlotProps {
  project: ProjectReference;
  tickets: readonly TicketRow[];
  unfiltered: readonly TicketRow[];
  scaffold: boolean;
  canCreateFirst: boolean;
}

/** The board or list; the view takes the clock itself, so that a tick re-renders nothing above it. */
function ViewsSlot({ project, tickets, unfiltered, scaffold, canCreateFirst }: ViewsSlotProps) {
  const marks = useAppStore((state) => state.externalMarks);
  const selectedKey = useShellStore((state) => state.selectedKey);
  const focusRequest = useShellStore((state) => state.focusRequest);
  const { view, ordering, filterQuery } = useActiveWorkspace();
  return (
    <WorkspaceView
      projectId={project.id}
      rootPath={project.rootPath}
      view={view}
      tickets={tickets}
      filterQuery={filterQuery}
      unfiltered={unfiltered}
      selectedKey={selectedKey}
      marks={marks}
      ordering={ordering}
      focusRequest={focusRequest}
      scaffold={scaffold}
      onSelect={selectTicket}
      onCreateInStatus={(status) => openCreation("quick", { status, priority: "none" })}
      onCreateFirst={canCreateFirst ? () => openCreation("quick") : undefined}
      onClosePanel={closeTicketPanel}
      onFocusFirstTicket={focusFirstTicket}
      onReviewConflict={reviewConflict}
    />
  );
}

function TicketPanelSlot() {
  const active = useActiveProject();
  const selectedKey = useShellStore((state) => state.selectedKey);
  const homeDir = useShellStore((state) => state.homeDir);
  // Every change of the store runs this: a binary search, not a walk through every row.
  const row = useAppStore((state) => (selectedKey === undefined ? undefined : rowByKey(state.tickets, selectedKey)));
  const mark = useAppStore((state) => (selectedKey === undefined ? undefined : state.externalMarks.get(selectedKey)));
  const reloadSignal = useShellStore((state) => state.reloadSignal);
  const removedSignal = useShellStore((state) => state.removedSignal);
  const held = useShellStore((state) => state.heldConflict);
  const shortcutsLive = useShellStore(
    (state) => !state.paletteOpen && state.settingsSection === undefined && state.creation === "none",
  );
  // The full create panel takes the ticket panel's place.
  const creatingInFull = useShellStore((state) => state.creation === "full");
  if (active === undefined || !active.reachable || selectedKey === undefined || creatingInFull) return null;
  return (
    <OpenTicketPanel
      projectId={active.id}
      ticketKey={selectedKey}
      projectPath={abbreviateHome(active.rootPath, homeDir)}
      mark={mark}
      reloadSignal={reloadSignal}
      removedSignal={removedSignal}
      heldConflict={held?.ticketKey === selectedKey ? { error: held.error, edit: held.edit } : undefined}
      archived={row?.state === "indexed" && row.archivedAt !== undefined && row.archivedAt !== ""}
      degraded={row?.state === "degraded"}
      shortcutsLive={shortcutsLive}
      onClose={closeTicketPanel}
    />
  );
}

function SettingsSlot() {
  const active = useActiveProject();
  const section = useShellStore((state) => state.settingsSection);
  const tickets = useAppStore((state) => state.tickets);
  const appearance = useAppStore((state) => state.appearance);
  const commandLineStatus = useShellStore((state) => state.commandLineStatus);
  const updateStatus = useShellStore((state) => state.updateStatus);
  const counts = useMemo(() => propertyCounts(tickets), [tickets]);
  const writesInFlight = useWriteStore((state) => state.inFlight > 0);
  if (active === undefined || section === undefined) return null;
  const shell = shellStore.getState();
  return (
    <SettingsPanel
      project={active}
      hasTickets={tickets.length > 0}
      propertyCounts={counts}
      appearance={appearance}
      section={section}
      commandLineStatus={commandLineStatus}
      updateStatus={updateStatus}
      setCommandLineStatus={shell.setCommandLineStatus}
      setUpdateStatus={shell.setUpdateStatus}
      onSection={shell.setSettingsSection}
      writesInFlight={writesInFlight}
      onAppearance={setAppearance}
      onRename={(name) => renameProject(active.id, name)}
      onTheme={(theme) => setProjectTheme(active.id, theme)}
      onLocate={() => void locateProject(active.id)}
      onRemove={() => void removeProjectFromApp(active.id)}
      write={writeProjectSettings}
      onClose={closeSettings}
    />
  );
}

function ProjectDialogsSlot() {
  const projects = useAppStore((state) => state.projects);
  const menu = useShellStore((state) => state.projectMenu);
  const pendingRemoval = useShellStore((state) => state.pendingRemoval);
  const activeProjectId = useAppStore((state) => state.activeProjectId);
  const appearance = useAppStore((state) => state.appearance);
  const shell = shellStore.getState();
  return (
    <ProjectDialogs
      projects={projects}
      menu={menu}
      pendingRemoval={pendingRemoval}
      activeProjectId={activeProjectId}
      appearance={appearance}
      onAppearance={setAppearance}
      openProject={openProjectFromSlot}
      openSettings={openSettings}
      onCloseMenu={() => shell.setProjectMenu(undefined)}
      onCancelRemoval={() => shell.setPendingRemoval(undefined)}
      onConfirmRemoval={(projectId) => void removeProjectFromApp(projectId)}
    />
  );
}

function CommandLineSheetSlot() {
  const open = useShellStore((state) => state.commandLineSheetOpen);
  const status = useShellStore((state) => state.commandLineStatus);
  if (!open) return null;
  return (
    <CommandLineSheet
      status={status}
      setStatus={shellStore.getState().setCommandLineStatus}
      onDismiss={dismissCommandLineSheet}
    />
  );
}

function CreationSlot() {
  const active = useActiveProject();
  const mode = useShellStore((state) => state.creation);
  const preset = useShellStore((state) => state.creationPreset);
  if (active === undefined || !active.reachable || mode === "none") return null;
  return (
    <TicketCreation
      mode={mode}
      preset={preset}
      project={active}
      onClose={closeCreation}
      onMode={(next) => openCreation(next, preset)}
    />
  );
}

function indexedRow(tickets: readonly TicketRow[], key: string | undefined): IndexedRow | undefined {
  const row = key === undefined ? undefined : rowByKey(tickets, key);
  return row?.state === "indexed" ? row : undefined;
}

function PaletteSlot() {
  const active = useActiveProject();
  const open = useShellStore((state) => state.paletteOpen);
  const focusKey = useShellStore((state) => state.paletteFocusKey);
  const selectedKey = useShellStore((state) => state.selectedKey);
  const tickets = useAppStore((state) => state.tickets);
  const projects = useAppStore((state) => state.projects);
  const appearance = useAppStore((state) => state.appearance);
  const { ordering, view } = useActiveWorkspace();
  if (active === undefined || !open) return null;
  return (
    <CommandPalette
      project={active}
      ticket={indexedRow(tickets, focusKey) ?? indexedRow(tickets, selectedKey)}
      tickets={tickets}
      projects={projects}
      appearance={appearance}
      ordering={ordering}
      view={view}
      onClose={closePalette}
      onToggleStar={(projectId) => void toggleStar(projectId)}
      onTheme={(projectId, theme) => void setProjectTheme(projectId, theme)}
    />
  );
}
