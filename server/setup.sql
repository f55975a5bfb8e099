-- Twiglore sync: the server side of a hosted Supabase project.
--
-- Paste this whole file into the project's SQL editor and run it, or apply it with
--   psql "$DATABASE_URL" -v ON_ERROR_STOP=1 -f server/setup.sql
-- Every statement checks or replaces what it makes, so running it again is harmless
-- and keeps existing rows.

-- One row per node and user. The device writes every column but `revision`; the
-- server stamps `revision` and forces `user_id` (see nodes_before_write below).
create table if not exists public.nodes (
    user_id        uuid        not null default auth.uid()
                               references auth.users (id) on delete cascade,
    sync_id        text        not null,
    parent_sync_id text,
    title          text        not null default '',
    content        text,
    sort_order     bigint      not null default 0,
    is_expanded    boolean     not null default false,
    is_code        boolean     not null default false,
    is_task        boolean     not null default false,
    completed      boolean     not null default false,
    due_date       timestamptz,
    created_at     timestamptz not null default now(),
    updated_at     timestamptz not null default now(),
    deleted        boolean     not null default false,
    revision       bigint      not null,
    -- The upsert's conflict target, and the key realtime needs to identify a row.
    primary key (user_id, sync_id)
);

-- Columns added after the first release: added to a project that lacks them, left as they
-- are where they exist. Clients that do not know a column leave it untouched.
-- A repeating task's schedule, as an RFC 5545 recurrence rule ("FREQ=WEEKLY;BYDAY=MO").
alter table public.nodes add column if not exists repeat_rule text;

-- The revision a push was based on: the version the sending device last agreed
-- with the server. Added to tables made before it existed. The trigger below reads
-- it and clears it on every update, so a stored row holds null (a row's first
-- insert keeps what it came with: the upsert's update reads the inserted values).
alter table public.nodes add column if not exists base_revision bigint;

-- A pull asks for one user's rows above a revision, in revision order.
create index if not exists nodes_user_revision_idx on public.nodes (user_id, revision);

create sequence if not exists public.nodes_revision_seq as bigint;

create or replace function public.nodes_before_write()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
    -- A signed-in writer only ever writes its own rows, whatever user_id it sent.
    -- (Without a user, e.g. an administrator in the SQL editor, the row keeps the
    -- user_id it was given.)
    if auth.uid() is not null then
        new.user_id := auth.uid();
    end if;

    -- A push never overwrites a version its sender has not seen. A push carries the
    -- revision it was based on; the row is stored only while that is still the stored
    -- revision. Otherwise the stored row stays as it is, revision included, and is
    -- what the upsert answers: the sender merges it with its edit and pushes again.
    -- Clocks decide nothing here. (An older client sends no base; for it the newer
    -- updated_at wins, equal instants going to the push. Its update leaves the stored
    -- base_revision, null, in place, which tells it apart from a push that names one.)
    -- The row lock taken by the update makes this check safe against a concurrent
    -- writer. The same rule is written down in src/core/store/sync_merge.h.
    if tg_op = 'UPDATE' then
        if new.base_revision is not null and new.base_revision is distinct from old.base_revision then
            if new.base_revision <> old.revision then
                return old;
            end if;
        elsif new.updated_at < old.updated_at then
            return old;
        end if;
        new.base_revision := null;
    end if;

    -- A sequence hands out numbers when rows are written, not when they commit.
    -- With two writers of one user, the higher number can commit first; a device
    -- pulling in between moves its watermark past the lower one and never sees
    -- that row. Holding a per-user lock from here until commit makes a user's
    -- revisions become visible in the order they were handed out.
    perform pg_advisory_xact_lock(1953984367, hashtext(new.user_id::text));

    -- Any revision the client sent is ignored.
    new.revision := nextval('public.nodes_revision_seq');
    return new;
end
$$;

revoke all on function public.nodes_before_write() from public, anon, authenticated;

create or replace trigger nodes_before_write
    before insert or update on public.nodes
    for each row execute function public.nodes_before_write();

-- Row security: a signed-in user reads and writes only its own rows. An upsert
-- needs all three policies, and the rows it returns must pass the select policy.
alter table public.nodes enable row level security;

drop policy if exists nodes_select_own on public.nodes;
create policy nodes_select_own on public.nodes
    for select to authenticated
    using ((select auth.uid()) = user_id);

drop policy if exists nodes_insert_own on public.nodes;
create policy nodes_insert_own on public.nodes
    for insert to authenticated
    with check ((select auth.uid()) = user_id);

drop policy if exists nodes_update_own on public.nodes;
create policy nodes_update_own on public.nodes
    for update to authenticated
    using ((select auth.uid()) = user_id)
    with check ((select auth.uid()) = user_id);

-- Only signed-in users reach the table, and only to read, insert and update:
-- rows are never deleted through the API (deletions travel as tombstones).
revoke all on table public.nodes from anon, authenticated;
grant select, insert, update on table public.nodes to authenticated;
revoke all on sequence public.nodes_revision_seq from anon, authenticated;

-- Live updates: publish the table's changes to realtime.
do $$
begin
    if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
        create publication supabase_realtime;
    end if;
    if not exists (select 1 from pg_publication_tables
                   where pubname = 'supabase_realtime'
                     and schemaname = 'public' and tablename = 'nodes') then
        alter publication supabase_realtime add table public.nodes;
    end if;
end
$$;
