// The rail's line glyphs, drawn in the text colour.

function Glyph({ d, className }: { readonly d: string; readonly className?: string }) {
  return (
    <svg className={className} viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" focusable="false">
      <path d={d} fill="none" stroke="currentColor" strokeWidth="1.2" strokeLinejoin="round" />
    </svg>
  );
}

export const FileGlyph = () => <Glyph d="M4 1.5h5l3.5 3.5v9.5h-8.5z M9 1.5v3.5h3.5" />;
export const DocGlyph = () => <Glyph d="M4 1.5h5l3.5 3.5v9.5h-8.5z M9 1.5v3.5h3.5 M6 8.5h4.5 M6 11h4.5" />;
export const VideoGlyph = () => <Glyph d="M2 4h8.5v8H2z M10.5 7l3.5-2v6l-3.5-2" />;
export const WarningGlyph = () => <Glyph d="M8 2 14.5 13.5h-13z M8 6.5v3.5 M8 11.5v.5" />;
export const ChevronGlyph = ({ open }: { readonly open: boolean }) => (
  <Glyph className={open ? "chevron open" : "chevron"} d="M6 4l4 4-4 4" />
);
export const DotsGlyph = () => (
  <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" focusable="false">
    <path d="M3.5 8h.01 M8 8h.01 M12.5 8h.01" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" />
  </svg>
);
