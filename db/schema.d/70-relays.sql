-- Relays: the provider export sends the group membership rows with a key of their own.
ALTER TABLE public."Groups_objects" ADD COLUMN IF NOT EXISTS "Id" serial;
