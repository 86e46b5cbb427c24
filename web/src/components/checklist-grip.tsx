// The grip a checklist row is dragged by, in the creation form's draft list
// and in the ticket panel's checklist: a move of the row, nothing else.
export function ChecklistGrip({ onStart, onEnd }: { onStart: () => void; onEnd: () => void }) {
  return (
    <span
      className="checklist-grip"
      aria-hidden="true"
      draggable
      onDragStart={(event) => {
        event.dataTransfer.effectAllowed = "move";
        onStart();
      }}
      onDragEnd={onEnd}
    >
      ⠿
    </span>
  );
}
