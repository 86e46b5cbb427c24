// The open project's folder, shortened under the home folder; a press copies
// the full path.
import { copyToClipboard } from "../../store/clipboard";
import { pathParts } from "./path-parts";

export function PathChip({ path, homeDir }: { path: string; homeDir: string | undefined }) {
  const { head, tail } = pathParts(path, homeDir);
  return (
    <button
      type="button"
      className="path-chip"
      aria-label={`Copy path — ${path}`}
      title={path}
      onClick={() => void copyToClipboard(path, "Path copied", "Could not copy path")}
    >
      {head !== "" && <span className="path-chip-head">{head}</span>}
      <span className="path-chip-tail">{tail}</span>
    </button>
  );
}
