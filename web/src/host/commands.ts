// One wrapper per command the page calls, with the argument keys the command
// reads, and the page's two event subscriptions and its folder dialog.
//
// Every wrapper resolves with the command's result and rejects with what the
// host refused the call with: a JSON AppError, or the plain text of a refused
// name or argument. Read a rejection through toAppError.
//
// The writes of a project's settings make the program start that project's
// engine afresh, and a fresh engine numbers its events from 1 again. Those
// wrappers tell the engine-restart observer (the store's rebase) when the
// write is sent and how it ended, so that it can take the new numbering.
import type {
  AttachedFile,
  ChosenFile,
  CreateTicketRequest,
  EditTicketRequest,
  EstimateSystem,
  ProjectReference,
  ProjectSnapshot,
  Property,
  SearchResult,
  StreamEnvelope,
  TicketDetail,
  VisibleUiProbe,
  WriteResult,
} from "../model/records";
import type {
  CommandLineStatus,
  CreateProjectRequest,
  UpdateProgress,
  UpdateStatus,
  ZoomIntent,
} from "../model/app-records";
import { type DialogOptions, requireBridge } from "./bridge";

export const PROJECT_EVENT = "tarnwick://project-event";
export const ZOOM_EVENT = "tarnwick://zoom";

function call<T>(command: string, args?: object): Promise<T> {
  try {
    return requireBridge().call<T>(command, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

// ---- Engine restarts ----------------------------------------------------------

export interface EngineRestartObserver {
  /**
   * A write that restarts the project's engine is being sent; the function
   * returned is told, before the caller sees the answer, whether it succeeded.
   */
  begin(projectId: string): (succeeded: boolean) => void;
}

let restartObserver: EngineRestartObserver | undefined;

/** Installs the one observer of engine restarts; the function returned removes it. */
export function observeEngineRestarts(observer: EngineRestartObserver): () => void {
  restartObserver = observer;
  return () => {
    if (restartObserver === observer) restartObserver = undefined;
  };
}

async function restarting<T>(projectId: string, command: string, args: object): Promise<T> {
  const end = restartObserver?.begin(projectId);
  let result: T;
  try {
    result = await call<T>(command, args);
  } catch (error) {
    end?.(false);
    throw error;
  }
  end?.(true);
  return result;
}

// ---- Projects and the registry ---------------------------------------------------

export function listProjects(): Promise<ProjectReference[]> {
  return call("list_projects");
}

export function folderHoldsProject(rootPath: string): Promise<boolean> {
  return call("folder_holds_project", { rootPath });
}

export function registerProject(rootPath: string): Promise<ProjectReference> {
  return call("register_project", { rootPath });
}

export function createProject(request: CreateProjectRequest): Promise<ProjectReference> {
  return call("create_project", { request });
}

export function relocateProject(projectId: string, rootPath: string): Promise<ProjectReference> {
  return call("relocate_project", { projectId, rootPath });
}

export function removeProject(projectId: string): Promise<null> {
  return call("remove_project", { projectId });
}

export function setProjectStarred(projectId: string, starred: boolean): Promise<ProjectReference> {
  return call("set_project_starred", { projectId, starred });
}

/** Moves the project after another; with none, to the front. Answers every project in the new order. */
export function moveProjectAfter(projectId: string, afterProjectId: string | null): Promise<ProjectReference[]> {
  return call("move_project_after", { projectId, afterProjectId });
}

export function updateProjectTheme(projectId: string, theme: string): Promise<ProjectReference> {
  return restarting(projectId, "update_project_theme", { projectId, theme });
}

/** The page opens the project again after a rename, which starts its numbering afresh. */
export function updateProjectName(projectId: string, name: string): Promise<ProjectReference> {
  return call("update_project_name", { projectId, name });
}

export function addProjectLabel(
  projectId: string,
  slug: string,
  name: string,
  color: string,
): Promise<ProjectReference> {
  return restarting(projectId, "add_project_label", { projectId, slug, name: name.trim(), color });
}

export function updateProjectLabel(
  projectId: string,
  slug: string,
  name: string,
  color: string,
): Promise<ProjectReference> {
  return restarting(projectId, "update_project_label", { projectId, slug, name, color });
}

export function removeProjectLabel(projectId: string, slug: string): Promise<ProjectReference> {
  return restarting(projectId, "remove_project_label", { projectId, slug });
}

export function addProjectTypeValue(
  projectId: string,
  slug: string,
  name: string,
  color: string,
): Promise<ProjectReference> {
  return restarting(projectId, "add_project_type_value", { projectId, slug, name: name.trim(), color });
}

export function updateProjectTypeValue(
  projectId: string,
  slug: string,
  name: string,
  color: string,
): Promise<ProjectReference> {
  return restarting(projectId, "update_project_type_value", { projectId, slug, name, color });
}

export function removeProjectTypeValue(projectId: string, slug: string): Promise<ProjectReference> {
  return restarting(projectId, "remove_project_type_value", { projectId, slug });
}

export function setProjectPropertyEnabled(
  projectId: string,
  property: Property,
  enabled: boolean,
): Promise<ProjectReference> {
  return restarting(projectId, "set_project_property_enabled", { projectId, property, enabled });
}

export function setProjectDueWindow(projectId: string, attentionDays: number): Promise<ProjectReference> {
  return restarting(projectId, "set_project_due_window", { projectId, attentionDays });
}

export function setProjectEstimateSystem(projectId: string, system: EstimateSystem): Promise<ProjectReference> {
  return restarting(projectId, "set_project_estimate_system", { projectId, system });
}

export function setProjectEstimateConversion(
  projectId: string,
  hoursPerDay: number,
  daysPerWeek: number,
): Promise<ProjectReference> {
  return restarting(projectId, "set_project_estimate_conversion", { projectId, hoursPerDay, daysPerWeek });
}

export function setProjectEstimateScale(projectId: string, values: readonly string[]): Promise<ProjectReference> {
  return restarting(projectId, "set_project_estimate_scale", { projectId, values });
}

// ---- Tickets, attachments and references --------------------------------------------

export function openProject(projectId: string): Promise<ProjectSnapshot> {
  return call("open_project", { projectId });
}

/** The page asks for a rebuild only to repair a gap in the events, hence always "resume". */
export function rebuildIndex(projectId: string): Promise<ProjectSnapshot> {
  return call("rebuild_index", { projectId, reason: "resume" });
}

export function searchTickets(projectId: string, query: string): Promise<SearchResult> {
  return call("search_tickets", { projectId, query });
}

export function readTicket(projectId: string, ticketKey: string): Promise<TicketDetail> {
  return call("read_ticket", { projectId, ticketKey });
}

export function editTicket(request: EditTicketRequest): Promise<WriteResult> {
  return call("edit_ticket", { request });
}

export function createTicket(request: CreateTicketRequest): Promise<WriteResult> {
  return call("create_ticket", { request });
}

export function openTicketFile(projectId: string, ticketKey: string): Promise<null> {
  return call("open_ticket_file", { projectId, ticketKey });
}

export function openAttachment(projectId: string, ticketKey: string, file: string): Promise<null> {
  return call("open_attachment", { projectId, ticketKey, file });
}

export function revealAttachment(projectId: string, ticketKey: string, file: string): Promise<null> {
  return call("reveal_attachment", { projectId, ticketKey, file });
}

export function reattachAttachment(
  projectId: string,
  ticketKey: string,
  file: string,
  expectedHash: string,
): Promise<WriteResult> {
  return call("reattach_attachment", { projectId, ticketKey, file, expectedHash });
}

export function chooseFilesToAttach(ticketKey: string): Promise<ChosenFile[]> {
  return call("choose_files_to_attach", { ticketKey });
}

/** A file object of the page: its own name and its bytes. */
export interface FileLike {
  readonly name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/**
 * Sends a pasted or dropped file whole as the raw body; what names the
 * ticket and the file travels in four headers, each percent-encoded.
 */
export async function attachBytes(
  projectId: string,
  ticketKey: string,
  expectedHash: string,
  file: FileLike,
): Promise<AttachedFile> {
  const headers = {
    "x-project-id": encodeURIComponent(projectId),
    "x-ticket-key": encodeURIComponent(ticketKey),
    "x-expected-hash": encodeURIComponent(expectedHash),
    "x-file-name": encodeURIComponent(file.name),
  };
  const bytes = new Uint8Array(await file.arrayBuffer());
  return requireBridge().callWithBytes<AttachedFile>("attach_bytes", bytes, headers);
}

export function attachChosen(
  projectId: string,
  ticketKey: string,
  token: string,
  expectedHash: string,
): Promise<AttachedFile> {
  return call("attach_chosen", { projectId, ticketKey, token, expectedHash });
}

/** A file waiting to be attached: one the page holds, or one picked in the native dialog. */
export type PendingFile = { kind: "bytes"; file: FileLike } | { kind: "chosen"; chosen: ChosenFile };

/** A file held until a ticket exists: one the page holds (with its size), or one picked in the native dialog. */
export type HeldFile =
  { kind: "bytes"; file: FileLike & { readonly size: number } } | { kind: "chosen"; chosen: ChosenFile };

export function attachPending(
  projectId: string,
  ticketKey: string,
  expectedHash: string,
  pending: PendingFile,
): Promise<AttachedFile> {
  return pending.kind === "bytes"
    ? attachBytes(projectId, ticketKey, expectedHash, pending.file)
    : attachChosen(projectId, ticketKey, pending.chosen.token, expectedHash);
}

export function chooseReference(ticketKey: string): Promise<ChosenFile[]> {
  return call("choose_reference", { ticketKey });
}

export function addChosenReference(
  projectId: string,
  ticketKey: string,
  token: string,
  expectedHash: string,
): Promise<WriteResult> {
  return call("add_chosen_reference", { projectId, ticketKey, token, expectedHash });
}

export function openReference(projectId: string, ticketKey: string, referenceId: string): Promise<null> {
  return call("open_reference", { projectId, ticketKey, referenceId });
}

export function revealReference(projectId: string, ticketKey: string, referenceId: string): Promise<null> {
  return call("reveal_reference", { projectId, ticketKey, referenceId });
}

// ---- The application ------------------------------------------------------------------

/** The stored preferences as the program keeps them: unread, so read them through their validation. */
export function readPreferences(): Promise<unknown> {
  return call("read_preferences");
}

export function writePreferences(document: object): Promise<null> {
  return call("write_preferences", { document });
}

export function reportVisibleUi(probe: VisibleUiProbe): Promise<null> {
  return call("report_visible_ui", { probe });
}

/** One zoom step; answers the percent now set. */
export function zoomApp(intent: ZoomIntent): Promise<number> {
  return call("zoom_app", { intent });
}

/** Sets a stored zoom; null when the level is not one of the steps. */
export function restoreZoom(level: number): Promise<number | null> {
  return call("restore_zoom", { level });
}

export function homeDir(): Promise<string | null> {
  return call("home_dir");
}

export function commandLineStatus(): Promise<CommandLineStatus> {
  return call("command_line_status");
}

export function installCommandLine(): Promise<CommandLineStatus> {
  return call("install_command_line");
}

export function installCommandLineAsAdmin(): Promise<CommandLineStatus> {
  return call("install_command_line_as_admin");
}

export function checkForUpdate(force: boolean): Promise<UpdateStatus> {
  return call("check_for_update", { force });
}

export function updateStatus(): Promise<UpdateStatus> {
  return call("update_status");
}

/** Downloads the pending release; its progress goes to `onProgress` in the order sent. */
export function downloadUpdate(onProgress: (progress: UpdateProgress) => void): Promise<UpdateStatus> {
  try {
    return requireBridge().callWithChannel("download_update", onProgress, (channel) => ({ onProgress: channel }));
  } catch (error) {
    return Promise.reject(error);
  }
}

export function installUpdate(): Promise<null> {
  return call("install_update");
}

export function openDownloadPage(): Promise<null> {
  return call("open_download_page");
}

export function openRepository(): Promise<null> {
  return call("open_repository");
}

export function starCount(): Promise<number | null> {
  return call("star_count");
}

// ---- Events and the folder dialog --------------------------------------------------------

/** Every project event goes to `handler`; resolves with the function that stops it. */
export function listenProjectEvents(handler: (envelope: StreamEnvelope) => void): Promise<() => Promise<void>> {
  try {
    return requireBridge().listen(PROJECT_EVENT, handler);
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Zoom steps asked for from the application menu. */
export function listenZoom(handler: (intent: ZoomIntent) => void): Promise<() => Promise<void>> {
  try {
    return requireBridge().listen(ZOOM_EVENT, handler);
  } catch (error) {
    return Promise.reject(error);
  }
}

export type FolderDialogTitle =
  "Create a Tarnwick project" | "Open a Tarnwick project" | "Locate the Tarnwick project folder";

/**
 * The folder the user picked, or null when the dialog was closed without a choice. With `beside`, the
 * dialog opens in the folder that holds that path (where a moved project was), else in the home folder.
 */
export async function chooseFolder(title: FolderDialogTitle, beside?: string): Promise<string | null> {
  const options: DialogOptions = { title, directory: true, multiple: false };
  if (beside !== undefined) options.defaultPath = beside.replace(/\/+[^/]*\/*$/, "") || "/";
  const chosen = await requireBridge().openDialog(options);
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}
