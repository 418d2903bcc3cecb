// The progressive renders under way, one at most per container, kept apart
// from the renderer so that what only waits for a render (printing, find,
// reading positions) does not load it.

/** A render under way: its cancelling and the promise that settles when it ends. */
export interface RenderJob {
  cancel(): void;
  finished: Promise<void>;
}

const jobs = new WeakMap<Element, RenderJob>();

export function startJob(container: Element, job: RenderJob): void {
  jobs.set(container, job);
}

/** Forgets the container's job, if it is `job`. */
export function endJob(container: Element, job: RenderJob): void {
  if (jobs.get(container) === job) jobs.delete(container);
}

/** Whether a progressive render of the container is under way. */
export function rendering(container: Element): boolean {
  return jobs.has(container);
}

/** Settles once the container's render under way ends (complete or cancelled), at once without one. */
export function renderSettled(container: Element): Promise<void> {
  return jobs.get(container)?.finished ?? Promise.resolve();
}

/** Settles once the container's article is complete: after its render under way and any that took its place. */
export async function renderComplete(container: Element): Promise<void> {
  for (let job = jobs.get(container); job !== undefined; job = jobs.get(container)) await job.finished;
}

/** Cancels the container's render under way, if any; what it put in place stays. */
export function cancelJob(container: Element): void {
  jobs.get(container)?.cancel();
}
