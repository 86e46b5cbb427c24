// How long ago something happened, in the largest whole unit: 42s, 5m, 3h, 2d.

/**
 * `moment` and `now` are milliseconds of the page clock. A moment in the
 * future, or one that did not read as a time (NaN), is just now.
 */
export function ageText(moment: number, now: number): string {
  const seconds = Math.floor((now - moment) / 1000);
  if (!(seconds >= 1)) return "just now";
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h`;
  return `${Math.floor(hours / 24)}d`;
}
