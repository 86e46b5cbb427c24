// Renders a description, comment or release note. Every node becomes one
// fixed React element; no text ever reaches the page as markup, links carry
// only http, https and mailto addresses, and attached files are loaded from
// the attachment scheme alone (as <img> for every image, SVG included).
import { createContext, useContext, useMemo, type ReactNode } from "react";
import { DEFAULT_ATTACHMENT_BASE, attachmentAddress } from "./attachment-address";
import { parseMarkdown } from "./block-parser";
import type { Alignment, Block, Inline } from "./nodes";
import { attachmentMeta, sizeText } from "./size-text";
import type { Attachment, AttachmentScope } from "./types";

/** The base attachment addresses are built on; the host's bridge provides it. */
export const AttachmentBaseContext = createContext<string>(DEFAULT_ATTACHMENT_BASE);

export interface MarkdownViewProps {
  readonly source: string;
  /** The ticket whose files links may name; without it there are no attachment nodes. */
  readonly scope?: AttachmentScope;
  /** Levels added to every heading (a heading never goes below h6). */
  readonly headingOffset?: number;
  readonly className?: string;
}

/** What decides the parse besides the text: the attachment index, by content. */
function indexKey(scope: AttachmentScope | undefined): string {
  if (!scope) return "";
  return JSON.stringify([
    scope.attachments.map((a) => [a.id, a.file, a.name, a.mediaType, a.size]),
    scope.missingAttachments,
    scope.orphanAttachments.map((orphan) => orphan.file),
  ]);
}

export function MarkdownView({ source, scope, headingOffset = 0, className = "markdown" }: MarkdownViewProps) {
  const base = useContext(AttachmentBaseContext);
  const key = indexKey(scope);
  // The parse reads only the text and the index; a new scope object with the
  // same files (after every re-read of the ticket) keeps the parsed tree.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed on the index's content, not its identity
  const blocks = useMemo(() => parseMarkdown(source, scope), [source, key]);
  const content = useMemo(
    () => renderBlocks(blocks, { headingOffset, scope, base }),
    [blocks, headingOffset, scope, base],
  );
  return <div className={className}>{content}</div>;
}

interface RenderContext {
  readonly headingOffset: number;
  readonly scope: AttachmentScope | undefined;
  readonly base: string;
}

const ALIGNMENT_CLASS: Record<Alignment, string | undefined> = {
  left: "markdown-table-left",
  center: "markdown-table-center",
  right: "markdown-table-right",
  none: undefined,
};

function headingTag(level: number, offset: number): "h1" | "h2" | "h3" | "h4" | "h5" | "h6" {
  const shifted = Math.min(6, Math.max(1, level + offset));
  return `h${shifted as 1 | 2 | 3 | 4 | 5 | 6}`;
}

function renderBlocks(blocks: readonly Block[], context: RenderContext): ReactNode[] {
  return blocks.map((block, index) => renderBlock(block, index, context));
}

function renderBlock(block: Block, key: number, context: RenderContext): ReactNode {
  switch (block.type) {
    case "heading": {
      const Tag = headingTag(block.level, context.headingOffset);
      return <Tag key={key}>{renderInlines(block.children, context)}</Tag>;
    }
    case "codeBlock":
      return (
        <pre key={key} className="markdown-code">
          <code>{block.value}</code>
        </pre>
      );
    case "blockquote":
      return (
        <blockquote key={key} className="markdown-quote">
          {renderBlocks(block.children, context)}
        </blockquote>
      );
    case "list": {
      const items = block.items.map((item, index) =>
        item.task ? (
          <li key={index} className="markdown-task">
            <input type="checkbox" checked={item.checked} disabled readOnly tabIndex={-1} />
            {renderInlines(item.children, context)}
          </li>
        ) : (
          <li key={index}>{renderInlines(item.children, context)}</li>
        ),
      );
      return block.ordered ? (
        <ol key={key} className="markdown-list" start={block.start}>
          {items}
        </ol>
      ) : (
        <ul key={key} className="markdown-list">
          {items}
        </ul>
      );
    }
    case "table":
      return (
        <table key={key} className="markdown-table">
          <thead>
            <tr>
              {block.header.map((cell, column) => (
                <th key={column} scope="col" className={ALIGNMENT_CLASS[block.alignments[column] ?? "none"]}>
                  {renderInlines(cell, context)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {block.rows.map((row, index) => (
              <tr key={index}>
                {row.map((cell, column) => (
                  <td key={column} className={ALIGNMENT_CLASS[block.alignments[column] ?? "none"]}>
                    {renderInlines(cell, context)}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      );
    case "paragraph":
      return <p key={key}>{renderInlines(block.children, context)}</p>;
  }
}

function renderInlines(nodes: readonly Inline[], context: RenderContext): ReactNode[] {
  return nodes.map((node, index) => renderInline(node, index, context));
}

function renderInline(node: Inline, key: number, context: RenderContext): ReactNode {
  switch (node.type) {
    case "text":
      return <span key={key}>{node.value}</span>;
    case "break":
      return <br key={key} />;
    case "code":
      return <code key={key}>{node.value}</code>;
    case "strong":
      return <strong key={key}>{renderInlines(node.children, context)}</strong>;
    case "emphasis":
      return <em key={key}>{renderInlines(node.children, context)}</em>;
    case "link":
      return (
        <a key={key} href={node.href} target="_blank" rel="noreferrer noopener">
          {renderInlines(node.children, context)}
        </a>
      );
    case "attachment":
      return context.scope ? <AttachmentNode key={key} node={node} scope={context.scope} base={context.base} /> : null;
    case "unavailableAttachment":
      return (
        <span
          key={key}
          className="attachment-chip unavailable"
          role="img"
          aria-label={node.removed ? `${node.name}, removed from this ticket` : `${node.name}, unavailable`}
          title={`${node.name} — not attached to this ticket, or its file is missing`}
        >
          <span className="attachment-glyph" aria-hidden="true">
            ⚠
          </span>
          <span>{node.removed ? "Removed" : "Unavailable"}</span>
        </span>
      );
  }
}

function AttachmentNode({
  node,
  scope,
  base,
}: {
  readonly node: Extract<Inline, { type: "attachment" }>;
  readonly scope: AttachmentScope;
  readonly base: string;
}) {
  const attachment = node.attachment;
  const address = attachmentAddress(base, scope.projectId, scope.ticketKey, attachment.file);
  if (address !== undefined && node.kind === "image") {
    return (
      <button
        type="button"
        className="md-attachment-image"
        aria-label={`${node.alt}, image. Open full size`}
        onClick={() => scope.view(attachment)}
      >
        <img src={address} alt={node.alt} />
      </button>
    );
  }
  if (address !== undefined && node.kind === "video") {
    return (
      <video
        className="md-attachment-video"
        src={address}
        controls
        preload="metadata"
        aria-label={`${attachment.name}, video`}
      />
    );
  }
  return <FileChip attachment={attachment} scope={scope} />;
}

function FileChip({ attachment, scope }: { readonly attachment: Attachment; readonly scope: AttachmentScope }) {
  const reveals = scope.unopenableAttachments.includes(attachment.id);
  const size = sizeText(attachment.size);
  return (
    <button
      type="button"
      className="attachment-chip"
      aria-label={`${attachment.name}, ${attachment.mediaType}, ${size}. ${reveals ? "Shows in Finder" : "Opens in its default app"}`}
      title={reveals ? "Show in Finder" : "Open in the default app"}
      onClick={() => (reveals ? scope.reveal(attachment) : scope.open(attachment))}
    >
      <FileGlyph />
      <span className="name">{attachment.name}</span>
      <span className="meta">{attachmentMeta(attachment)}</span>
    </button>
  );
}

function FileGlyph() {
  return (
    <svg className="attachment-glyph" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true" focusable="false">
      <path d="M4 1.5h5l3.5 3.5v9.5h-8.5z M9 1.5v3.5h3.5" fill="none" stroke="currentColor" strokeWidth="1.2" />
    </svg>
  );
}
