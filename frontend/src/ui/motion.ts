// Whether the user asked the system for less motion. Smooth scrolling of the
// reading area gives way to jumps when so.

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}
