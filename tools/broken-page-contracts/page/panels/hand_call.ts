// A back-end call made by hand, past the binding module.
import { call } from '../bridge/runtime';
export const extra = () => call<void>('Reader.Extra');
