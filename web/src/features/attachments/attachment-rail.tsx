// The attachments and references section of the ticket panel: the ticket's
// attached files, the stray files found in its attachments folder and the
// files it references where they are, each with its state and a menu of what
// can be done with it. It only shows and calls back; the panel writes.
import { useContext, useEffect, useRef, useState } from "react";
import { MenuPopover, type MenuItem } from "../../components/menu-popover";
import {
  attachmentAddress,
  AttachmentBaseContext,
  sizeText,
  type Attachment,
  type AttachmentScope,
} from "../../components/markdown";
import { actorLabel } from "../../model/actors";
import { ageText } from "../../model/age";
import type { Reference } from "../../model/records";
import { useAgesShown } from "../../store/shell-store";
import { ChevronGlyph, DocGlyph, DotsGlyph, FileGlyph, VideoGlyph, WarningGlyph } from "./glyphs";
import { rowName, type RailRow } from "./rail-rows";

/** Rows shown while the list is collapsed (besides the rows that just landed). */
export const COLLAPSED_ROWS = 5;

export interface AttachmentRailProps {
  /** The rows, as `railRows` reads them from the detail. */
  readonly rows: readonly RailRow[];
  /** The section is expanded. */
  readonly open: boolean;
  /** Expands or collapses the section. */
  readonly onToggle: () => void;
  /** Ids (a stray file's is its file) that an outside change just added: shown even when collapsed. */
  readonly landed: readonly string[];
  /** Ids an outside change added, highlighted with the mark's accent class. */
  readonly acknowledged: readonly string[];
  /** The accent class of the ticket's outside-change mark: its actor type ("agent", "human" or "unknown"). */
  readonly markClass?: string;
  /** The page clock, for the ages. */
  readonly now: number;
  /** The ticket's files and what opening, revealing and viewing one does. */
  readonly scope: AttachmentScope;
  /** Removes an attachment record (the file is kept) or a reference. */
  readonly onRemove: (row: Extract<RailRow, { kind: "file" | "doc" }>) => void;
  /** Records a stray file as an attachment again. */
  readonly onReattach: (row: Extract<RailRow, { kind: "orphan" }>) => void;
  /** "Attach a file…": chooses files and attaches them. */
  readonly onAttach: () => void;
  /** "Add a reference…": chooses a file to reference where it is. */
  readonly onAddReference: () => void;
  readonly onOpenReference: (reference: Reference) => void;
  readonly onRevealReference: (reference: Reference) => void;
  /** Shows the comment (by event id) that added a file. */
  readonly onGoToComment: (eventId: string) => void;
}

type MediaKind = "image" | "video" | "file";
function mediaKind(mediaType: string | undefined): MediaKind {
  if (mediaType?.startsWith("image/")) return "image";
  if (mediaType?.startsWith("video/")) return "video";
  return "file";
}

/** A stray file as an attachment-like record, for revealing it. */
function orphanRecord(row: Extract<RailRow, { kind: "orphan" }>): Attachment {
  return {
    id: "",
    file: row.orphan.file,
    name: row.name,
    mediaType: row.orphan.mediaType ?? "",
    size: row.orphan.size,
  };
}

function age(time: string, now: number): string {
  return ageText(Date.parse(time), now);
}

const joined = (parts: readonly (string | undefined)[]) =>
  parts.filter((part): part is string => part !== undefined && part !== "").join(" · ");

/** The line under a row's name and its title. */
export function rowMeta(row: RailRow, now: number): { text: string; title: string } {
  if (row.kind === "file") {
    const { attachment } = row;
    const by = actorLabel(attachment.addedBy);
    const when = age(attachment.addedAt, now);
    if (row.missing) {
      return {
        text: joined(["File not found", attachment.mediaType, by, when]),
        title: `Looked for ${attachment.file}`,
      };
    }
    const text = joined([attachment.mediaType, sizeText(attachment.size), by, when]);
    return { text, title: text };
  }
  if (row.kind === "orphan") {
    const { mediaType, size } = row.orphan;
    const text =
      row.removedAt === undefined
        ? joined(["Found in attachments/", mediaType, sizeText(size)])
        : joined([`Removed ${age(row.removedAt, now)} — file kept`, mediaType, sizeText(size)]);
    return { text, title: text };
  }
  const { reference } = row;
  const text = row.missing
    ? joined(["File not found", reference.path])
    : joined([
        reference.path.slice(0, reference.path.lastIndexOf("/") + 1),
        actorLabel(reference.addedBy),
        age(reference.addedAt, now),
      ]);
  return { text, title: text };
}

export function AttachmentRail(props: AttachmentRailProps) {
  const { rows, open } = props;
  const [all, setAll] = useState(false);
  const [menu, setMenu] = useState<{ kind: "add" } | { kind: "row"; row: RailRow; anchor: HTMLElement } | null>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  const removing = useRef(false);
  useAgesShown(open && rows.length > 0);

  // A removed row takes its menu button with it: the focus goes back to the section's toggle.
  useEffect(() => {
    if (!removing.current) return;
    removing.current = false;
    const active = document.activeElement;
    if (active === null || active === document.body) toggle.current?.focus();
  }, [rows]);

  const shown = all ? rows : rows.filter((row, index) => index < COLLAPSED_ROWS || props.landed.includes(row.id));

  const addItems: MenuItem[] = [
    { kind: "action", id: "attach", label: "Attach a file…", hint: "Copied into the ticket", run: props.onAttach },
    {
      kind: "action",
      id: "reference",
      label: "Add a reference…",
      hint: "Linked where it is",
      run: props.onAddReference,
    },
  ];

  return (
    <section className="panel-section references">
      <div className="section-heading">
        <button ref={toggle} type="button" className="references-toggle" aria-expanded={open} onClick={props.onToggle}>
          <ChevronGlyph open={open} />
          References <span className="section-count">{rows.length}</span>
        </button>
        <button
          ref={addButton}
          type="button"
          className="ghost small references-add"
          aria-haspopup="menu"
          aria-expanded={menu?.kind === "add"}
          onClick={() => setMenu(menu?.kind === "add" ? null : { kind: "add" })}
        >
          Add
        </button>
      </div>
      {menu?.kind === "add" && addButton.current ? (
        <MenuPopover
          label="Add"
          items={addItems}
          placement={{ kind: "anchor", anchor: addButton.current, width: 280 }}
          onClose={() => setMenu(null)}
        />
      ) : null}
      {open && rows.length === 0 ? (
        <p className="attachments-empty">
          Nothing here yet. Paste or drop a file into the description or a comment, or press Attach. Specs and other
          docs written for this ticket are listed here too.
        </p>
      ) : null}
      {open && rows.length > 0 ? (
        <ul className="attachments">
          {shown.map((row) => (
            <Row
              key={`${row.kind}:${row.id}`}
              row={row}
              props={props}
              menuOpen={menu?.kind === "row" && menu.row.id === row.id && menu.row.kind === row.kind}
              onMenu={(anchor) =>
                setMenu(menu?.kind === "row" && menu.row === row ? null : { kind: "row", row, anchor })
              }
            />
          ))}
        </ul>
      ) : null}
      {open && rows.length > COLLAPSED_ROWS ? (
        <button type="button" className="ghost small references-more" onClick={() => setAll(!all)}>
          {all ? "Show fewer" : `View all ${rows.length}`}
        </button>
      ) : null}
      {menu?.kind === "row" ? (
        <MenuPopover
          label={`Actions for ${rowName(menu.row)}`}
          items={rowItems(menu.row, props, () => {
            removing.current = true;
          })}
          placement={{ kind: "anchor", anchor: menu.anchor, width: 220 }}
          onClose={() => setMenu(null)}
        />
      ) : null}
    </section>
  );
}

function rowItems(row: RailRow, props: AttachmentRailProps, beforeRemove: () => void): MenuItem[] {
  const { scope } = props;
  if (row.kind === "orphan") {
    return [
      { kind: "action", id: "reveal", label: "Show in Finder", run: () => scope.reveal(orphanRecord(row)) },
      { kind: "action", id: "reattach", label: "Re-attach", run: () => props.onReattach(row) },
    ];
  }
  const remove: MenuItem = {
    kind: "action",
    id: "remove",
    label: "Remove",
    danger: true,
    ...(row.kind === "file" ? { hint: "File kept" } : {}),
    run: () => {
      beforeRemove();
      props.onRemove(row);
    },
  };
  if (row.missing) return [remove];
  if (row.kind === "doc") {
    return [
      { kind: "action", id: "open", label: "Open", run: () => props.onOpenReference(row.reference) },
      { kind: "action", id: "reveal", label: "Show in Finder", run: () => props.onRevealReference(row.reference) },
      { kind: "rule", id: "rule" },
      remove,
    ];
  }
  const { attachment } = row;
  const items: MenuItem[] = [];
  if (mediaKind(attachment.mediaType) === "image") {
    items.push({ kind: "action", id: "view", label: "View", run: () => scope.view(attachment) });
  } else if (!scope.unopenableAttachments.includes(attachment.id)) {
    items.push({ kind: "action", id: "open", label: "Open", run: () => scope.open(attachment) });
  }
  items.push(
    { kind: "action", id: "reveal", label: "Show in Finder", run: () => scope.reveal(attachment) },
    { kind: "rule", id: "rule" },
    remove,
  );
  return items;
}

function Row({
  row,
  props,
  menuOpen,
  onMenu,
}: {
  readonly row: RailRow;
  readonly props: AttachmentRailProps;
  readonly menuOpen: boolean;
  readonly onMenu: (anchor: HTMLElement) => void;
}) {
  const name = rowName(row);
  const meta = rowMeta(row, props.now);
  const missing = row.kind !== "orphan" && row.missing;
  const classes = ["attachment-row"];
  if (missing) classes.push("missing");
  if (row.kind === "orphan") classes.push("orphan");
  if (props.acknowledged.includes(row.id)) {
    classes.push("acknowledged");
    if (props.markClass) classes.push(props.markClass);
  }
  const state = missing
    ? { text: "missing" }
    : row.kind === "orphan"
      ? { text: "not attached" }
      : row.kind === "doc" && row.outside
        ? {
            text: "outside project",
            title: "This file is not in the project folder, so agents and other machines may not find it.",
          }
        : undefined;
  return (
    <li className={classes.join(" ")}>
      <span className="attachment-thumb">
        <Thumb row={row} scope={props.scope} />
      </span>
      <span className="attachment-text">
        <strong className="attachment-name" title={name}>
          {name}
        </strong>
        {row.kind === "file" && row.comment !== undefined ? (
          <button
            type="button"
            className="attachment-source"
            aria-label={`Go to the comment that added ${name}`}
            onClick={() => props.onGoToComment(row.comment!)}
          >
            Added in a comment
          </button>
        ) : null}
        <span className="attachment-meta" title={meta.title}>
          {meta.text}
        </span>
      </span>
      {state ? (
        <span className="attachment-state" title={state.title}>
          {state.text}
        </span>
      ) : null}
      <button
        type="button"
        className={menuOpen ? "row-menu-button open" : "row-menu-button"}
        aria-label={`Actions for ${name}`}
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        onClick={(event) => onMenu(event.currentTarget)}
      >
        <DotsGlyph />
      </button>
    </li>
  );
}

function Thumb({ row, scope }: { readonly row: RailRow; readonly scope: AttachmentScope }) {
  const base = useContext(AttachmentBaseContext);
  if (row.kind === "doc") return <DocGlyph />;
  if (row.kind === "file" && row.missing) return <WarningGlyph />;
  const kind = mediaKind(row.kind === "file" ? row.attachment.mediaType : row.orphan.mediaType);
  if (row.kind === "file" && kind === "image") {
    const address = attachmentAddress(base, scope.projectId, scope.ticketKey, row.attachment.file);
    if (address !== undefined) return <img src={address} alt="" loading="lazy" />;
  }
  return kind === "video" ? <VideoGlyph /> : <FileGlyph />;
}
