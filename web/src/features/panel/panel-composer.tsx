// The comment composer at the foot of the ticket panel: the text (⌘↵
// posts), files pasted or dropped into it uploaded as it is written, the
// formatting toolbar and the submit button while there is something to post.
import { useRef } from "react";
import { GrowingTextArea } from "../../components/growing-text-area";
import type { PendingFile } from "../../host/commands";
import type { Attachment } from "../../model/records";
import type { PanelPieces } from "./pieces";
import { chordText } from "../../model/chords";

export function Composer(props: {
  ticketKey: string;
  Uploads: PanelPieces["ComposerUploads"];
  text: string;
  onText: (text: string) => void;
  onSubmit: () => void;
  upload: (file: PendingFile) => Promise<Attachment>;
}) {
  const { Uploads } = props;
  const field = useRef<HTMLTextAreaElement>(null);
  return (
    <Uploads ticketKey={props.ticketKey} field={field} value={props.text} onChange={props.onText} upload={props.upload}>
      {(uploads) => {
        // A comment waits for its files: posting before their links land would lose them.
        const submit = () => {
          if (!uploads.pending) props.onSubmit();
        };
        return (
          <form
            className={uploads.dragging ? "composer drop-active" : "composer"}
            onSubmit={(event) => {
              event.preventDefault();
              submit();
            }}
            {...uploads.dropTarget}
          >
            <span className="actor-tile" aria-hidden="true">
              •
            </span>
            <GrowingTextArea
              areaRef={field}
              className="composer-input"
              rows={1}
              aria-label="Comment"
              placeholder={`Leave a comment… ${chordText("↵")} to post`}
              value={props.text}
              onChange={(event) => props.onText(event.target.value)}
              onPaste={uploads.onPaste}
              onKeyDown={(event) => {
                if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
                  event.preventDefault();
                  submit();
                }
              }}
            />
            {uploads.status}
            <div className="composer-actions">
              {uploads.toolbar}
              {props.text.trim() !== "" && (
                <button type="submit" className="secondary small">
                  Comment
                </button>
              )}
            </div>
          </form>
        );
      }}
    </Uploads>
  );
}
