// What the main panel shows for a project whose folder cannot be reached.
import type { ProjectReference } from "../model/records";

const UNREACHABLE_TEXT =
  "The project folder moved, or its disk isn’t mounted. Your tickets are safe in their files — " +
  "Tarnwick never deletes or rewrites them, and this project stays listed until you decide.";

export interface UnreachablePanelProps {
  project: ProjectReference;
  onLocate: () => void;
  onRemove: () => void;
}

export function UnreachablePanel({ project, onLocate, onRemove }: UnreachablePanelProps) {
  return (
    <section className="unreachable-panel" aria-labelledby="unreachable-heading">
      <span className="unreachable-icon" aria-hidden="true">
        <svg width="28" height="28" viewBox="0 0 28 28" fill="none" stroke="currentColor" strokeWidth="1.6">
          <path d="M3.5 8.5a2 2 0 0 1 2-2h5l2.5 2.5h9.5a2 2 0 0 1 2 2v10.5a2 2 0 0 1-2 2h-17a2 2 0 0 1-2-2z" />
          <path d="M11 13.5l6 6M17 13.5l-6 6" strokeLinecap="round" />
        </svg>
      </span>
      <h2 id="unreachable-heading" className="unreachable-heading">
        Folder not found
      </h2>
      <code className="unreachable-path">{project.rootPath}</code>
      <p className="unreachable-text">{UNREACHABLE_TEXT}</p>
      <div className="unreachable-actions">
        <button type="button" className="primary" onClick={onLocate}>
          Locate folder…
        </button>
        <button type="button" className="secondary" onClick={onRemove}>
          Remove from app
        </button>
      </div>
    </section>
  );
}
