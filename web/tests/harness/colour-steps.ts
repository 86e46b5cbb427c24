// Contrast as the page paints it, for the flows that measure colours.

/**
 * The contrast of two painted colours, each a list of layers composited over
 * the ones before it (an element's background over its ancestors'), rounded
 * to two places. Runs in the page: hand it to `page.evaluate`.
 */
export function paintedContrast([lit, ground]: readonly [string[], string[]]): number {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const context = canvas.getContext("2d", { willReadFrequently: true }) as CanvasRenderingContext2D;
  const paint = (layers: string[]) => {
    context.clearRect(0, 0, 1, 1);
    for (const layer of layers) {
      context.fillStyle = layer;
      context.fillRect(0, 0, 1, 1);
    }
    return [...context.getImageData(0, 0, 1, 1).data];
  };
  const luminance = ([r, g, b]: number[]) => {
    const linear = (c: number) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * linear(r as number) + 0.7152 * linear(g as number) + 0.0722 * linear(b as number);
  };
  const [high, low] = [luminance(paint(lit)), luminance(paint(ground))].sort((x, y) => y - x) as [number, number];
  return Math.round(((high + 0.05) / (low + 0.05)) * 100) / 100;
}
