// The rows of named, coloured slugs a project defines (labels, ticket types):
// one editable row per definition and the row that adds one. Colours are
// picked from the swatch menu quick create's new label uses.
import { useRef, useState } from "react";
import { LabelColorField } from "../../components/label-picker";
import { nextLabelColor, type LabelDefinitions } from "../../model/labels";
import { newLabelLine, newLabelName } from "../../model/new-label-name";
import type { ProjectReference } from "../../model/records";
import { useCommitText } from "./commit-field";
import type { ProjectSettingsWrite } from "./types";

export interface DefinitionRequests {
  add: (slug: string, name: string, color: string) => Promise<ProjectReference>;
  update: (slug: string, name: string, color: string) => Promise<ProjectReference>;
  remove: (slug: string) => Promise<ProjectReference>;
}

export interface DefinitionRowsProps {
  /** "label" or "type": how the rows name what they hold. */
  noun: "label" | "type";
  definitions: LabelDefinitions;
  requests: DefinitionRequests;
  write: ProjectSettingsWrite;
}

function capitalised(noun: string): string {
  return noun.charAt(0).toUpperCase() + noun.slice(1);
}

interface RowProps {
  noun: DefinitionRowsProps["noun"];
  slug: string;
  name: string;
  color: string;
  requests: DefinitionRequests;
  write: ProjectSettingsWrite;
  onRemoved: () => void;
}

function DefinitionRow({ noun, slug, name, color, requests, write, onRemoved }: RowProps) {
  const updated = `${capitalised(noun)} ${slug} updated`;
  const field = useCommitText(name, (text) => {
    const trimmed = text.trim();
    if (trimmed === "" || trimmed === name) return false;
    return write(updated, () => requests.update(slug, trimmed, color));
  });
  const pickColor = (next: string) => {
    if (next === color) return;
    const trimmed = field.text.trim();
    void write(updated, () => requests.update(slug, trimmed === "" ? name : trimmed, next));
  };
  const remove = async () => {
    const removed = await write(`Removed the ${slug} ${noun} definition`, () => requests.remove(slug));
    if (removed) onRemoved();
  };
  return (
    <li className="definition-row">
      <code className="definition-slug">{slug}</code>
      <input className="input" aria-label={`Name of ${noun} ${slug}`} {...field.input} />
      <LabelColorField label={`Color of ${noun} ${slug}`} value={color} onChange={pickColor} />
      <button type="button" className="ghost small" aria-label={`Remove ${noun} ${slug}`} onClick={() => void remove()}>
        ✕
      </button>
    </li>
  );
}

export function DefinitionRows({ noun, definitions, requests, write }: DefinitionRowsProps) {
  const [name, setName] = useState("");
  const [color, setColor] = useState<string>(() => nextLabelColor(definitions));
  const newName = useRef<HTMLInputElement>(null);
  const derived = newLabelName(name, definitions);
  const line = newLabelLine(derived);
  const add = async () => {
    if (derived.state !== "ok") return;
    const added = await write(`Added the ${derived.slug} ${noun}`, () =>
      requests.add(derived.slug, name.trim(), color),
    );
    if (!added) return;
    setName("");
  };
  // The colour offered next follows the definitions as they are after each write.
  const [seen, setSeen] = useState(definitions);
  if (seen !== definitions) {
    setSeen(definitions);
    setColor(nextLabelColor(definitions));
  }
  const entries = Object.entries(definitions);
  return (
    <>
      {entries.length > 0 && (
        <ul className="definition-rows">
          {entries.map(([slug, definition]) => (
            <DefinitionRow
              key={slug}
              noun={noun}
              slug={slug}
              name={definition.name}
              color={definition.color}
              requests={requests}
              write={write}
              onRemoved={() => newName.current?.focus()}
            />
          ))}
        </ul>
      )}
      <div className="definition-add">
        <input
          ref={newName}
          className="input"
          aria-label={`New ${noun} name`}
          placeholder="Display name"
          value={name}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              void add();
            }
          }}
        />
        <LabelColorField label={`New ${noun} color`} value={color} onChange={setColor} />
        <button type="button" className="secondary small" disabled={derived.state !== "ok"} onClick={() => void add()}>
          Add {noun}
        </button>
        <p className={`definition-derived derived-${line.tone}`}>
          {line.tone === "key" ? <code>{line.text}</code> : line.text}
          {line.note !== undefined && <span className="definition-taken"> {line.note}</span>}
        </p>
      </div>
    </>
  );
}
