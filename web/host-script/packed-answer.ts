// Large answers come packed: the program sends an answer of 64 KiB or more
// that packs well as one LZ4 block, with the header X-Tarnwick-Packed:
// "lz4 <length of the text>", since the web view carries a scheme answer in
// pieces of 8 KiB that cost far more than the block costs to unpack. The
// host object unpacks it before the page sees it.
//
// A block is a run of sequences: a token (literal count in the high four
// bits, match length less four in the low four), the literal count's
// continuation bytes when it is 15, the literals, then a two-byte
// little-endian offset back into what is decoded and the match length's
// continuation bytes. The last sequence has literals only.

export const PACKED_HEADER = "x-tarnwick-packed";

export class BrokenBlock extends Error {
  constructor(reason: string) {
    super(`The packed answer is broken: ${reason}`);
  }
}

/** The text of a packed answer's bytes, as the header describes them. */
export function unpackAnswer(bytes: Uint8Array, header: string): string {
  const form = /^lz4 (\d{1,10})$/.exec(header);
  if (form === null) throw new BrokenBlock(`it is marked "${header}"`);
  return new TextDecoder().decode(decodeLz4Block(bytes, Number(form[1])));
}

export function decodeLz4Block(block: Uint8Array, size: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(size);
  const end = block.length;
  let read = 0;
  let written = 0;

  // A count of 15 goes on in bytes that add up until one is not 255.
  const counted = (count: number): number => {
    if (count !== 15) return count;
    let more: number;
    do {
      if (read >= end) throw new BrokenBlock("a length runs past its end");
      more = block[read++]!;
      count += more;
    } while (more === 255);
    return count;
  };

  while (read < end) {
    const token = block[read++]!;
    const literals = counted(token >>> 4);
    if (read + literals > end || written + literals > size) throw new BrokenBlock("literals run past the end");
    if (literals < 16) {
      for (let i = 0; i < literals; i++) out[written++] = block[read++]!;
    } else {
      out.set(block.subarray(read, read + literals), written);
      read += literals;
      written += literals;
    }
    if (read === end) break;

    if (read + 2 > end) throw new BrokenBlock("an offset runs past its end");
    const offset = block[read]! | (block[read + 1]! << 8);
    read += 2;
    if (offset === 0 || offset > written) throw new BrokenBlock("a match reaches before the start");
    const length = counted(token & 15) + 4;
    if (written + length > size) throw new BrokenBlock("a match runs past the end");
    let from = written - offset;
    if (offset >= length && length >= 16) {
      out.copyWithin(written, from, from + length);
      written += length;
    } else {
      // Short, or overlapping what it writes: byte by byte, since each byte
      // may be one this very copy wrote.
      for (let i = 0; i < length; i++) out[written++] = out[from++]!;
    }
  }
  if (written !== size) throw new BrokenBlock(`it holds ${written} bytes, not ${size}`);
  return out;
}
