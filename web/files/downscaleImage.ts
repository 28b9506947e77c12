// Pictures chosen for image nodes are stored inline in the project as data URLs, so they are bounded
// here: at most `maxImageDimension` px on the longer side, re-encoded as WebP (JPEG where the browser
// cannot encode WebP). Never fails: a picture that cannot be decoded or drawn comes back as it was given.

/** The longest side, in pixels, that a stored picture keeps. */
export const maxImageDimension = 1600;
/** Encoder quality for WebP and for the JPEG fallback. */
export const imageQuality = 0.82;

/**
 * The size a w × h picture is stored at: scaled to fit `maxImageDimension`, halves rounded upward, each
 * side at least 1 px (a very flat picture would otherwise round to no picture at all).
 */
export function storedSize(w: number, h: number): { width: number; height: number } {
  if (w <= maxImageDimension && h <= maxImageDimension) return { width: w, height: h };
  const scale = maxImageDimension / Math.max(w, h);
  return { width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)) };
}

function decode(dataUrl: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth > 0 && img.naturalHeight > 0 ? img : null);
    img.onerror = () => resolve(null);
    img.src = dataUrl;
  });
}

export async function downscaleImage(dataUrl: string): Promise<string> {
  try {
    const img = await decode(dataUrl);
    if (!img) return dataUrl;
    const w = img.naturalWidth;
    const h = img.naturalHeight;
    if (w <= maxImageDimension && h <= maxImageDimension && dataUrl.includes('image/webp')) return dataUrl;
    const { width, height } = storedSize(w, h);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return dataUrl;
    ctx.drawImage(img, 0, 0, width, height);
    const webp = canvas.toDataURL('image/webp', imageQuality);
    if (webp.startsWith('data:image/webp')) return webp;
    // A canvas the browser cannot encode answers "data:,": the picture as it was given is kept then.
    const jpeg = canvas.toDataURL('image/jpeg', imageQuality);
    return jpeg.startsWith('data:image/jpeg') ? jpeg : dataUrl;
  } catch {
    return dataUrl;
  }
}
